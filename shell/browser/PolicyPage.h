#pragma once

// The page class of both browsers: where its main frame may go, how its JavaScript dialogs are
// answered, and the requests it makes.

#include "shell/browser/DialogPolicy.h"

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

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
    void SetDialogMode(DialogMode mode) { m_mode = mode; }

    // The message Qt gives a page's "leave this page?" prompt, which comes as a confirm.
    static QString LeavePageMessage();

signals:
    void NavigationRefused(const QUrl &url);
    void MainFrameNavigationAccepted(QWebEnginePage::NavigationType type);
    // A dialog the tool answered itself, without showing it.
    void DialogAnswered(sorvane::DialogKind kind, const QString &message);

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

} // namespace sorvane
