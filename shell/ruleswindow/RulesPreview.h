#pragma once

// What a change to the rules would do to the topics the tool only recorded: the ones that would be
// sent once it is in force, shown each with a tick before anything changes, so that the moderator
// sends the spam among them and dismisses the rest.

#include "app/ReviewQueue.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace sorvane {

class RuleMatcher;

// The topics of the queue's history that wait for the moderator by the history alone
// (TopicRecord::Queued, whatever exceptions are in force now) and that the candidate rules would
// send, newest recorded first, as indexes into History().Topics(). With the exceptions in force
// these are topics of the queue; with fewer, also topics an exception spares now. Topics the
// current rules send already (the change does nothing to them) are left out.
std::vector<int> WouldSend(const ReviewQueue &queue, const RuleMatcher &candidate,
                           const RuleMatcher *current = nullptr);

// The moderator's answer to the preview, as indexes into History().Topics().
struct SendChoice
{
    std::vector<int> sent;      // ticked: sent once the change is in force
    std::vector<int> dismissed; // unticked: dismissed (不是垃圾) before the change
};

// The topics a change would send, newest first, each with a tick (all ticked at first), under
// a heading that says what the change is; 确定 goes ahead with the change, 取消 leaves everything
// as it was.
class SendPreview : public QDialog
{
    Q_OBJECT
public:
    // change says what is changed: «把变形写法改为删除».
    SendPreview(const QString &change, const ReviewQueue &queue, std::vector<int> topics,
                QWidget *parent = nullptr);

    // «把变形写法改为删除后，这 3 个待审主题会被删除。…»
    QString Heading() const;
    // One checkable row per topic, in the order given.
    QListWidget *List() const { return m_list; }
    // The topics as ticked now.
    SendChoice Choice() const;

private:
    void UpdateButton();

    std::vector<int> m_topics;
    QString m_change;
    QListWidget *m_list = nullptr;
    QLabel *m_heading = nullptr;
    QPushButton *m_ok = nullptr;
};

// Asks the moderator through the preview; nothing when cancelled. By default the preview is shown
// as a modal dialog; tests answer for themselves.
using SendChooser = std::function<std::optional<SendChoice>(SendPreview &preview)>;
std::optional<SendChoice> AskWithPreview(SendPreview &preview);

// Writes topics as dismissed (不是垃圾), as the review queue's 不是垃圾 does.
using Dismisser = std::function<void(const QList<QueuedTopic> &topics)>;

// The question before a change of the rules that would send recorded topics, wherever the change
// is made (the rules window, the tray, an undone exception).
struct SendGate
{
    SendChooser choose = AskWithPreview;
    Dismisser dismiss;

    // Whether to go ahead with the change from current to candidate, described by change. When it
    // sends none of the queue's topics: yes, without asking. Otherwise the preview asks; the
    // topics left unticked are dismissed before this answers yes; cancelled, nothing is written.
    bool Allow(ReviewQueue *queue, const RuleMatcher &candidate, const RuleMatcher &current,
               const QString &change, QWidget *parent) const;
};

} // namespace sorvane
