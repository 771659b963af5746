#pragma once

// The line at the foot of the history window that says what the moderator just decided in the
// review queue, with 撤销 to take it back for a while.

#include "app/ReviewQueue.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace sorvane {

// A decision of the review queue that can be taken back: topics dismissed (不是垃圾), or an
// exception added from a queued topic (加入例外).
struct QueueDecision
{
    enum class Kind { Dismissed, Exception };
    Kind kind = Kind::Dismissed;
    QList<QueuedTopic> topics; // the topics dismissed, or the one the exception was made from
    QString phrase;            // the exception added

    // Whether it was made on the topic of address (the same address as the queue gave it).
    bool Covers(const QString &address) const;
    // «撤销"不是垃圾"» / «撤销例外「会员续费」»: the text of the menus' action.
    QString UndoText() const;
};

// Shows the latest decision with 撤销 for ShownMs, then hides; a new decision takes its place.
// 撤销 asks the window to take it back (UndoRequested) and hides the line.
class DecisionUndo : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ShownMs = 120'000;

    explicit DecisionUndo(QWidget *parent = nullptr);

    void Offer(const QueueDecision &decision);
    // The decision 撤销 would take back now; nothing once it was taken back, or after ShownMs.
    const std::optional<QueueDecision> &Pending() const { return m_pending; }
    // «已把 2 个主题记为"不是垃圾"：「…」等» or «已加入例外「会员续费」»: what the line says.
    QString Text() const;
    // 撤销: the pending decision is asked to be taken back.
    void Undo();
    void Clear();

signals:
    void UndoRequested(const sorvane::QueueDecision &decision);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The text elided to the line's width; the tooltip has it whole.
    void ShowText();

    std::optional<QueueDecision> m_pending;
    QLabel *m_text = nullptr;
    QPushButton *m_undo = nullptr;
    QTimer *m_expiry = nullptr;
};

} // namespace sorvane
