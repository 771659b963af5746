#pragma once

// Answers the preview a change of the rules opens as a modal dialog: while its loop runs, a timer
// finds it, hands it to the caller to read and untick, and presses 确定 or 取消 as the caller says.

#include "shell/ruleswindow/RulesPreview.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

namespace sorvane::testing {

class PreviewAnswer
{
public:
    // look: sees each preview that opens; true presses 确定, false 取消.
    explicit PreviewAnswer(std::function<bool(SendPreview &)> look, int intervalMs = 20)
        : m_look(std::move(look))
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *preview = qobject_cast<SendPreview *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            // look may wait for events itself: not asked again meanwhile.
            m_timer.stop();
            const bool ok = m_look(*preview);
            preview
                ->findChild<QPushButton *>(ok ? QStringLiteral("SendPreviewOk")
                                              : QStringLiteral("SendPreviewCancel"))
                ->click();
            m_timer.start();
        });
        m_timer.start();
    }

private:
    std::function<bool(SendPreview &)> m_look;
    QTimer m_timer;
};

} // namespace sorvane::testing
