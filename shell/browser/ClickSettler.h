#pragma once

// Clicks an anchor of the live page and tells when the page is done with the click: its handlers
// and dialogs have run and the requests they started have been answered, or a navigation the click
// started has finished, or a few seconds at most.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace sorvane {

class PolicyPage;

class ClickSettler : public QObject
{
    Q_OBJECT
public:
    // What the settler needs of the browser it works for.
    struct PageView
    {
        std::function<PolicyPage *()> page;
        std::function<quint64()> generation; // changes whenever the page object is replaced
        std::function<quint64()> loadSerial; // changes whenever a load starts
        std::function<bool()> loadSettled;   // no load under way, or the last one has completed
    };

    // A click that starts no request is done once this long has passed; one that does is done when
    // its requests have been answered, a navigation it started has finished, or SettleMaxMs.
    static constexpr qint64 QuietMs = 300;
    static constexpr qint64 SettleMaxMs = 5000;
    static constexpr int PollMs = 100;

    explicit ClickSettler(PageView view, QObject *parent = nullptr);

    bool Pending() const { return m_click.has_value(); }
    // Clicks anchor number index, provided it still reads expectedText; done runs exactly once.
    void Click(int index, const QString &expectedText, std::function<void(bool clicked)> done);
    // A load has started: asks the clicked page at once, while it is still there to answer (it
    // stays until the next page commits).
    void LoadStarted();
    // Ends the click under way now, as it stands.
    void Finish();
    // The page's process died: the click under way counts as not made.
    void Abandon();
    // The browser is going away: nobody is told about the click under way.
    void Drop();

private:
    void Poll();

    struct PendingClick
    {
        quint64 serial = 0;
        std::function<void(bool)> done;
        bool clicked = false;
        bool answered = false; // the click script has answered
        double pageTimeMs = 0; // performance.now() in the page when it clicked
        quint64 requestsBefore = 0;
        quint64 loadSerialBefore = 0;
        QElapsedTimer clock;
    };

    PageView m_view;
    std::optional<PendingClick> m_click;
    quint64 m_serial = 0;
    QTimer m_poll;
};

} // namespace sorvane
