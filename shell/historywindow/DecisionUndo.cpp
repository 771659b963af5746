// The history window's undo line for the review queue's decisions.
#include "shell/historywindow/DecisionUndo.h"

#include "engine/ForumAddress.h"
#include "history/HistoryText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace sorvane {

// Keeps the latest decision from the review queue on offer for undoing until it is taken back,
// replaced or timed out. Offer stores it, shows the line and starts the one-shot timer; the button
// leads to Undo, the timer to Clear, and Clear returns the line to its idle state. m_pending is
// the state they share: Text builds its sentence from it and Undo does nothing without it. No
// decision is reversed here, since Undo only emits UndoRequested with a copy.
bool QueueDecision::Covers(const QString &address) const
{
    const QString key = TopicKey(address);
    for (const QueuedTopic &topic : topics) {
        if (TopicKey(topic.address) == key)
            return true;
    }
    return false;
}

QString QueueDecision::UndoText() const
{
    return kind == Kind::Dismissed ? QStringLiteral("撤销“不是垃圾”，放回待审")
                                   : QStringLiteral("撤销例外「%1」").arg(OneLine(phrase));
}

DecisionUndo::DecisionUndo(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DecisionUndo"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("DecisionUndoText"));
    m_text->setTextFormat(Qt::PlainText);
    // As wide as the line lets it be, never wider: a long title is elided, not the window widened.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_undo = new QPushButton(QStringLiteral("撤销"), this);
    m_undo->setObjectName(QStringLiteral("DecisionUndoButton"));
    m_undo->setAutoDefault(false);
    connect(m_undo, &QPushButton::clicked, this, &DecisionUndo::Undo);
    m_expiry = new QTimer(this);
    m_expiry->setSingleShot(true);
    m_expiry->setInterval(ShownMs);
    connect(m_expiry, &QTimer::timeout, this, &DecisionUndo::Clear);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_undo);
    hide();
}

QString DecisionUndo::Text() const
{
    if (!m_pending)
        return {};
    if (m_pending->kind == QueueDecision::Kind::Exception)
        return QStringLiteral("已加入例外「%1」：含有它的主题不删除也不记录").arg(OneLine(m_pending->phrase));
    const QList<QueuedTopic> &topics = m_pending->topics;
    const QString first = OneLine(topics.isEmpty() ? QString() : topics.first().text);
    return topics.size() == 1
               ? QStringLiteral("已把「%1」记为“不是垃圾”").arg(first)
               : QStringLiteral("已把「%1」等 %2 个主题记为“不是垃圾”").arg(first).arg(topics.size());
}

void DecisionUndo::Offer(const QueueDecision &decision)
{
    m_pending = decision;
    show();
    ShowText();
    // Starting a running timer begins its interval again, so a decision offered 100 s after the
    // previous one still gets its full 120 s.
    m_expiry->start();
}

void DecisionUndo::ShowText()
{
    // Elided afresh from the whole text each time, so widening the line brings characters back.
    // With nothing pending the text is empty, which makes a resize at any time harmless.
    const QString text = Text();
    m_text->setText(m_text->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(1, m_text->width())));
    m_text->setToolTip(text);
}

void DecisionUndo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ShowText();
}

void DecisionUndo::Undo()
{
    if (!m_pending)
        return;
    // Copied first because Clear resets m_pending, and cleared before the signal so that a
    // decision offered by a connected slot is not wiped afterwards.
    const QueueDecision decision = *m_pending;
    Clear();
    emit UndoRequested(decision);
}

void DecisionUndo::Clear()
{
    m_expiry->stop();
    m_pending.reset();
    m_text->clear();
    hide();
}

} // namespace sorvane
