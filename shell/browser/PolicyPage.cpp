// The page class of both browsers: the navigation restriction, the dialog answers, and the count of
// the requests a page makes.
#include "shell/browser/PolicyPage.h"

#include "shell/browser/Logging.h"

#include <QCoreApplication>
#include <QWebEngineUrlRequestInfo>

namespace sorvane {

void PageRequests::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        // A redirect after the post is a plain GET again, when it is seen here at all; either way
        // a plain GET of the final address is what a reload then asks for.
        mainFramePosted = info.requestMethod() == QByteArrayLiteral("POST");
        break;
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
    case QWebEngineUrlRequestInfo::ResourceTypePing: ++scriptRequests; break;
    default: break;
    }
}

PolicyPage::PolicyPage(QWebEngineProfile *profile, DialogMode mode,
                       std::function<bool(const QUrl &)> allowMainFrame, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_mode(mode)
    , m_allowMainFrame(std::move(allowMainFrame))
{
    setUrlRequestInterceptor(&m_requests);
}

QString PolicyPage::LeavePageMessage()
{
    // Qt's own text, translated the way Qt translates it.
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

bool PolicyPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && m_allowMainFrame && !m_allowMainFrame(url)) {
        qCWarning(lcBrowser) << "refused to leave the forum for" << url.toDisplayString() << "type" << type;
        emit NavigationRefused(url);
        return false;
    }
    const bool accepted = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    if (accepted && isMainFrame)
        emit MainFrameNavigationAccepted(type);
    return accepted;
}

void PolicyPage::javaScriptAlert(const QUrl &origin, const QString &message)
{
    if (AnswerFor(m_mode, DialogKind::Alert) == DialogAnswer::ShowUser) {
        QWebEnginePage::javaScriptAlert(origin, message);
        return;
    }
    emit DialogAnswered(DialogKind::Alert, message);
}

bool PolicyPage::javaScriptConfirm(const QUrl &origin, const QString &message)
{
    const DialogKind kind = message == LeavePageMessage() ? DialogKind::LeavePage : DialogKind::Confirm;
    switch (AnswerFor(m_mode, kind)) {
    case DialogAnswer::ShowUser: return QWebEnginePage::javaScriptConfirm(origin, message);
    case DialogAnswer::Accept: emit DialogAnswered(kind, message); return true;
    case DialogAnswer::Dismiss: emit DialogAnswered(kind, message); return false;
    }
    return false;
}

bool PolicyPage::javaScriptPrompt(const QUrl &origin, const QString &message, const QString &defaultValue,
                                  QString *result)
{
    switch (AnswerFor(m_mode, DialogKind::Prompt)) {
    case DialogAnswer::ShowUser:
        return QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    case DialogAnswer::Accept:
        if (result)
            *result = defaultValue;
        emit DialogAnswered(DialogKind::Prompt, message);
        return true;
    case DialogAnswer::Dismiss: emit DialogAnswered(DialogKind::Prompt, message); return false;
    }
    return false;
}

} // namespace sorvane
