#pragma once

#include "Browser.h"
#include "DialogPolicy.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebEngineProfile;

namespace sorvane {

// A page whose JavaScript dialogs follow a DialogMode.
class PolicyPage : public QWebEnginePage
{
    Q_OBJECT
public:
    PolicyPage(QWebEngineProfile *profile, DialogMode mode, QObject *parent = nullptr);

protected:
    void javaScriptAlert(const QUrl &origin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &message, const QString &defaultValue,
                          QString *result) override;

private:
    DialogMode m_mode;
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

    bool Navigate(const QString &address) override;
    bool Refresh() override;
    std::optional<int> ReadyState() const override;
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

private:
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void ReadPage(quint64 serial);
    void StartFreshPage();
    void finishLoad(quint64 serial, std::shared_ptr<const PageDocument> document);

    DialogMode m_mode;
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
