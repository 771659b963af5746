/*
 * Runs the practice forum as a child process and gives tests a client for its test API. Start
 * launches the executable, reads its standard output until the address line appears, and builds
 * the client from the port found there. Requests go through that client, so they need a successful
 * Start and no Stop since. The destructor calls Stop, so the server ends with the object.
 */
#pragma once

#include "BuildPaths.h"
#include "ForumApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace sorvane::testing {

// The practice forum server in a child process on a free loopback port, with its test API.
class PracticeForum
{
public:
    explicit PracticeForum(QStringList extraArguments = {})
        : m_arguments(std::move(extraArguments))
    {}
    ~PracticeForum() { Stop(); }

    // Starts the server (on port, or a free one) and waits for its "listening on" line.
    bool Start(int port = 0)
    {
        m_process = std::make_unique<QProcess>();
        // Errors go straight to the test's own stderr, while standard output stays readable for
        // the loop below.
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QString::fromUtf8(build::PracticeForum),
                         QStringList{QStringLiteral("--port"), QString::number(port)} + m_arguments);
        if (!m_process->waitForStarted(10000))
            return false;
        // The 10 seconds bound each wait for output, not the whole start.
        while (m_process->waitForReadyRead(10000)) {
            while (m_process->canReadLine()) {
                const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
                const QString prefix = QStringLiteral("listening on http://127.0.0.1:");
                if (line.startsWith(prefix)) {
                    // A line ending in ":41873" gives 41873; a remainder that is not a number
                    // gives 0, and Start returns false.
                    m_port = line.mid(prefix.size()).toInt();
                    m_api = std::make_unique<ForumApi>(m_port);
                    return m_port > 0;
                }
            }
        }
        return false;
    }

    void Stop()
    {
        m_api.reset();
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            // A server still running 5 seconds after the polite request is killed.
            if (!m_process->waitForFinished(5000))
                m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    int Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    ForumApi &Api() { return *m_api; }

    QJsonObject Post(const std::string &path, const httplib::Params &params = {})
    {
        return m_api->Post(path, params);
    }
    QJsonObject State() { return m_api->State(); }
    // Topics of one forum, as the server holds them.
    QList<QJsonObject> Topics(const QString &forum) { return ForumApi::TopicsOf(State(), forum); }
    QStringList BannedWords() { return m_api->BannedWords(); }

private:
    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<ForumApi> m_api;
    // Stop leaves this value alone, so Start(Port()) asks for the same port again.
    int m_port = 0;
};

} // namespace sorvane::testing
