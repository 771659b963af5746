#pragma once

#include "engine/Browser.h"
#include "shell/browser/DialogPolicy.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QWebEngineProfile;

namespace sorvane {

// Sees every request a page makes: whether its main document was asked for by a form post, and how
// many requests its scripts have started (to tell when a click's requests have all been answered).
class PageRequests : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    bool mainFramePosted = false;
    quint64 scriptRequests = 0;
};

// A page whose JavaScript dialogs follow a DialogMode, and whose main frame goes only where
// allowMainFrame lets it (everywhere when it is empty).
class PolicyPage : public QWebEnginePage
{
    Q_OBJECT
public:
    PolicyPage(QWebEngineProfile *profile, DialogMode mode, std::function<bool(const QUrl &)> allowMainFrame,
               QObject *parent = nullptr);

    PageRequests &Requests() { return m_requests; }

signals:
    void NavigationRefused(const QUrl &url);
    void MainFrameNavigationAccepted();

protected:
    void javaScriptAlert(const QUrl &origin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &message, const QString &defaultValue,
                          QString *result) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    DialogMode m_mode;
    std::function<bool(const QUrl &)> m_allowMainFrame;
    PageRequests m_requests;
};

// One of the window's two browsers: a QWebEngineView that gives the watch cycle the Browser
// members. The unattended browser opens every address on a fresh page. Each completed load is read once (its
// anchors, their shown text and address) by one script in the tool's own JavaScript world, where the page's
// scripts can neither see nor fake it; the completion signals follow that read.
class WebBrowser : public QWebEngineView, public Browser
{
    Q_OBJECT
public:
    WebBrowser(QWebEngineProfile *profile, DialogMode mode, QWidget *parent = nullptr);
    ~WebBrowser() override;

    // A bare host (with port or path) opens as its http address; spaces and non-ASCII are encoded
    // as a browser's address bar would.
    static QUrl AddressToUrl(const QString &address);

    // From now on every main-frame navigation to an address that allowed refuses is stopped,
    // whatever asks for it: a server redirect, a script, a meta refresh, a click.
    void RestrictNavigation(std::function<bool(const QUrl &)> allowed);

    bool Navigate(const QString &address) override;
    bool Refresh() override;
    std::optional<int> ReadyState() const override;
    std::optional<qint64> LoadElapsedMs() const override;
    std::shared_ptr<const PageDocument> Document() const override;
    void Reread() override;
    void Click(int index, const QString &expectedText, std::function<void(bool)> done) override;

    // Where the time of completed loads went, for the cycle benchmark: the engine's own loading,
    // and the tool's reading of the page once loaded.
    struct Timings
    {
        int loads = 0;
        qint64 loadNs = 0;
        qint64 readNs = 0;
    };
    const Timings &LoadTimings() const { return m_timings; }

    // Parses what the reading script returned; null for anything malformed.
    static std::shared_ptr<const PageDocument> ParseSnapshot(const QVariant &result);

signals:
    // After every finished load, failed ones included, once the page has been read.
    void DownloadComplete();
    void DocumentComplete(const QUrl &url);
    // A main-frame navigation was stopped by the restriction.
    void NavigationRefused(const QUrl &url);

private:
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void ReadPage(quint64 serial);
    void StartFreshPage();
    PolicyPage *MakePage(QWebEngineProfile *profile);
    PolicyPage *CurrentPage() const;
    void finishLoad(quint64 serial, std::shared_ptr<const PageDocument> document);
    void PollClick();
    void FinishClick();

    // A click whose page is not yet done with it.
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

    DialogMode m_mode;
    std::function<bool(const QUrl &)> m_allowMainFrame;
    std::optional<PendingClick> m_click;
    quint64 m_clickSerial = 0;
    QTimer m_clickPoll;
    QElapsedTimer m_loadingSince;        // valid while a load is under way
    QElapsedTimer m_navigationRequested; // a navigation accepted whose load has not started yet
    bool m_postedPage = false;           // the page shown was asked for by a form post
    quint64 m_pageGeneration = 0;
    QUrl m_requested; // asked for by Navigate and not yet finished loading
    quint64 m_loadSerial = 0;
    int m_readyState = 0;
    std::shared_ptr<const PageDocument> m_document;
    QElapsedTimer m_loadClock;
    qint64 m_loadFinishedNs = 0;
    Timings m_timings;
};

} // namespace sorvane
