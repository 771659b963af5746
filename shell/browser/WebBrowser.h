#pragma once

// One of the window's two browsers: a QWebEngineView that gives the watch cycle the Browser
// members (navigation, refresh, ready state, the page as read once it completed, the click).

#include "engine/Browser.h"
#include "shell/browser/DialogPolicy.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace sorvane {

class ClickSettler;
class PolicyPage;
struct CheckAnswer;

// The unattended browser opens every address on a fresh page. Each completed load is read once (its
// anchors, their shown text and address) by one script in the tool's own JavaScript world, where the
// page's scripts can neither see nor fake it; the completion signals follow that read. A refresh
// that only asks whether the page changed fetches it from that world too, and reloads only when
// the answer differs.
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
    // How the pages' dialogs are met from now on.
    void SetDialogMode(DialogMode mode);
    // Whether RefreshIfChanged asks the service before reloading (on unless set); off, it reloads
    // every time, as the cycle benchmark's side-by-side rounds compare.
    void SetChangeChecks(bool on) { m_changeChecks = on; }

    bool Navigate(const QString &address) override;
    bool Refresh() override;
    bool RefreshIfChanged() override;
    std::optional<int> ReadyState() const override;
    std::optional<qint64> LoadElapsedMs() const override;
    std::shared_ptr<const PageDocument> Document() const override;
    std::optional<LoadFailure> LastLoadFailure() const override { return m_failure; }
    void Reread() override;
    void Click(int index, const QString &expectedText, std::function<void(bool)> done) override;

    // Where the time of completed loads went, for the cycle benchmark: the engine's own loading,
    // and the tool's reading of the page once loaded.
    struct Timings
    {
        int loads = 0;
        qint64 loadNs = 0;
        qint64 readNs = 0;
        int checks = 0; // RefreshIfChanged that found the page unchanged, and their time
        qint64 checkNs = 0;
    };
    const Timings &LoadTimings() const { return m_timings; }

signals:
    // After every finished load, failed ones included, once the page has been read.
    void DownloadComplete();
    void DocumentComplete(const QUrl &url);
    // A main-frame navigation was stopped by the restriction.
    void NavigationRefused(const QUrl &url);
    // The page's process died (killed, out of memory, crashed).
    void PageCrashed();
    // A dialog of the page was answered by the tool, without a person.
    void DialogAnswered(sorvane::DialogKind kind, const QString &message);

private:
    void OnLoadStarted();
    void OnLoadFinished(bool ok);
    void OnLoadingChanged(const QWebEngineLoadingInfo &info);
    void OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void OnNavigationAccepted(QWebEnginePage::NavigationType type);
    void ReadPage(quint64 serial);
    void ReadFailure(quint64 serial);
    void StartFreshPage();
    void PollCheck(quint64 serial, quint64 check, int polls);
    void CheckAnswered(const CheckAnswer &answer);
    void DropCheck();
    PolicyPage *MakePage(QWebEngineProfile *profile);
    PolicyPage *CurrentPage() const;
    void FinishLoad(quint64 serial, std::shared_ptr<PageDocument> document);

    DialogMode m_mode;
    std::function<bool(const QUrl &)> m_allowMainFrame;
    ClickSettler *m_click = nullptr;
    QElapsedTimer m_loadingSince;        // valid while a load is under way
    QElapsedTimer m_navigationRequested; // a navigation accepted whose load has not started yet
    bool m_postedPage = false;           // the page shown was asked for by a form post
    quint64 m_pageGeneration = 0;
    QUrl m_requested;   // asked for by Navigate and not yet finished loading
    QString m_askedFor; // what the tool last asked for, until the page goes elsewhere by itself
    quint64 m_loadSerial = 0;
    int m_readyState = 0;
    int m_httpStatus = 0; // of the last load that failed with an HTTP status
    std::shared_ptr<const PageDocument> m_document;
    std::optional<LoadFailure> m_failure;
    QElapsedTimer m_loadClock;
    qint64 m_loadFinishedNs = 0;
    Timings m_timings;
    bool m_changeChecks = true;
    quint64 m_checkSerial = 0;
    QElapsedTimer m_checkingSince; // valid while a check of the page shown is under way
};

} // namespace sorvane
