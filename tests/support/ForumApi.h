#pragma once

// The practice forum's test API as the tests and benchmarks use it, the login as the moderator
// types it, and a wait that keeps the application's events running.

#include <httplib.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>

#include <functional>
#include <string>

namespace sorvane::testing {

// QTest::qWaitFor for conditions that ask the forum's test API: polls every pollMs rather than
// every few milliseconds, while the events run; false once timeoutMs of wall time have passed.
inline bool WaitFor(const std::function<bool()> &condition, qint64 timeoutMs, int pollMs = 250)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(pollMs);
    }
    return true;
}

// Fills in the practice forum's login form as the moderator and sends it (run in its page).
inline QString LoginScript()
{
    return QStringLiteral("document.getElementById('username').value = 'moderator';"
                          "document.getElementById('password').value = 'practice';"
                          "document.getElementById('login-submit').click();");
}

// The practice forum's test API on a loopback port.
class ForumApi
{
public:
    explicit ForumApi(int port)
        : m_port(port)
        , m_client("127.0.0.1", port)
    {
        m_client.set_read_timeout(10, 0);
        m_client.set_connection_timeout(5, 0);
    }

    int Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Empty object when the server does not answer.
    QJsonObject Post(const std::string &path, const httplib::Params &params = {})
    {
        auto response = m_client.Post(path.c_str(), params);
        return response ? QJsonDocument::fromJson(QByteArray::fromStdString(response->body)).object()
                        : QJsonObject{};
    }

    QJsonObject State()
    {
        auto response = m_client.Get("/_test/state");
        return response ? QJsonDocument::fromJson(QByteArray::fromStdString(response->body)).object()
                        : QJsonObject{};
    }

    static QList<QJsonObject> TopicsOf(const QJsonObject &state, const QString &forum)
    {
        QList<QJsonObject> topics;
        for (const QJsonValue &value : state.value(QStringLiteral("topics")).toArray()) {
            const QJsonObject topic = value.toObject();
            if (topic.value(QStringLiteral("forum")).toString() == forum)
                topics.append(topic);
        }
        return topics;
    }

    // The topic with that id, or an empty object.
    static QJsonObject TopicOf(const QJsonObject &state, qint64 id)
    {
        for (const QJsonValue &value : state.value(QStringLiteral("topics")).toArray()) {
            const QJsonObject topic = value.toObject();
            if (topic.value(QStringLiteral("id")).toInteger() == id)
                return topic;
        }
        return {};
    }

    static int Counter(const QJsonObject &state, const char *name)
    {
        return state.value(QStringLiteral("counters")).toObject().value(QLatin1String(name)).toInt();
    }

    // Spam that the moderator can delete (not pinned, not protected) and that is still listed.
    static int DeletableSpamLeft(const QJsonObject &state, const QString &forum)
    {
        int left = 0;
        for (const QJsonObject &t : TopicsOf(state, forum)) {
            if (t.value("spam").toBool() && !t.value("deleted").toBool() && !t.value("protected").toBool()
                && !t.value("pinned").toBool())
                ++left;
        }
        return left;
    }

    static int InnocentDeleted(const QJsonObject &state, const QString &forum)
    {
        int count = 0;
        for (const QJsonObject &t : TopicsOf(state, forum))
            count += !t.value("spam").toBool() && t.value("deleted").toBool();
        return count;
    }

    QStringList BannedWords()
    {
        QStringList words;
        for (const QJsonValue &value : State().value(QStringLiteral("banned_words")).toArray())
            words.append(value.toString());
        return words;
    }

private:
    int m_port;
    httplib::Client m_client;
};

} // namespace sorvane::testing
