#pragma once

#include <httplib.h>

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
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral(SORVANE_PRACTICE_FORUM),
                         QStringList{QStringLiteral("--port"), QString::number(port)} + m_arguments);
        if (!m_process->waitForStarted(10000))
            return false;
        while (m_process->waitForReadyRead(10000)) {
            while (m_process->canReadLine()) {
                const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
                const QString prefix = QStringLiteral("listening on http://127.0.0.1:");
                if (line.startsWith(prefix)) {
                    m_port = line.mid(prefix.size()).toInt();
                    m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
                    m_client->set_read_timeout(10, 0);
                    return m_port > 0;
                }
            }
        }
        return false;
    }

    void Stop()
    {
        m_client.reset();
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000))
                m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    int Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    QJsonObject Post(const std::string &path, const httplib::Params &params = {})
    {
        auto response = m_client->Post(path.c_str(), params);
        return response ? QJsonDocument::fromJson(QByteArray::fromStdString(response->body)).object()
                        : QJsonObject{};
    }

    QJsonObject State()
    {
        auto response = m_client->Get("/_test/state");
        return response ? QJsonDocument::fromJson(QByteArray::fromStdString(response->body)).object()
                        : QJsonObject{};
    }

    // Topics of one forum, as the server holds them.
    QList<QJsonObject> Topics(const QString &forum)
    {
        QList<QJsonObject> topics;
        for (const QJsonValue &value : State().value(QStringLiteral("topics")).toArray()) {
            const QJsonObject topic = value.toObject();
            if (topic.value(QStringLiteral("forum")).toString() == forum)
                topics.append(topic);
        }
        return topics;
    }

    QStringList BannedWords()
    {
        QStringList words;
        for (const QJsonValue &value : State().value(QStringLiteral("banned_words")).toArray())
            words.append(value.toString());
        return words;
    }

private:
    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<httplib::Client> m_client;
    int m_port = 0;
};

} // namespace sorvane::testing
