// The topics a change to the rules would send, and the preview that lets the moderator choose.
#include "shell/ruleswindow/RulesPreview.h"

#include "engine/RuleMatcher.h"
#include "engine/TextMatch.h"
#include "history/HistoryText.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

namespace {

// True just for a verdict of Send. A title the rules merely record, or do not match, gives false.
bool Sends(const RuleMatcher &rules, const QString &text)
{
    return rules.Classify(text, NormaliseLinkText(text)).action == MatchAction::Send;
}

} // namespace

// Walks the whole history once and classifies each waiting topic, under the candidate first and
// then, if given, under the current rules.
std::vector<int> WouldSend(const ReviewQueue &queue, const RuleMatcher &candidate, const RuleMatcher *current)
{
    const std::vector<TopicRecord> &topics = queue.History().Topics();
    std::vector<int> sent;
    for (int index = 0; index < int(topics.size()); ++index) {
        const TopicRecord &topic = topics[std::size_t(index)];
        // Queued() comes first and spares the other topics the matching. A topic recorded now and
        // sent by the candidate is listed; one that both would send is not.
        if (topic.Queued() && Sends(candidate, topic.Text()) && !(current && Sends(*current, topic.Text())))
            sent.push_back(index);
    }
    // Stable, so topics recorded at the same moment keep their order in the history.
    std::stable_sort(sent.begin(), sent.end(), [&topics](int a, int b) {
        return topics[std::size_t(a)].lastRecorded > topics[std::size_t(b)].lastRecorded;
    });
    return sent;
}

// The topics parameter is moved from, so the body reads m_topics. Row n of the list stands for
// m_topics[n], which Choice() relies on: rows must not be sorted, added or removed.
SendPreview::SendPreview(const QString &change, const ReviewQueue &queue, std::vector<int> topics,
                         QWidget *parent)
    : QDialog(parent)
    , m_topics(std::move(topics))
    , m_change(change)
{
    setObjectName(QStringLiteral("SendPreview"));
    setWindowTitle(QStringLiteral("匹配规则"));
    m_heading = new QLabel(Heading(), this);
    m_heading->setObjectName(QStringLiteral("SendPreviewHeading"));
    // The change may quote an exception phrase, and plain text shows any markup in it literally.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("SendPreviewList"));
    const std::vector<TopicRecord> &records = queue.History().Topics();
    for (const int topic : m_topics) {
        const TopicRecord &record = records[std::size_t(topic)];
        auto *item = new QListWidgetItem(OneLine(record.Text()), m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
        // The three values go into one arg call, so a %2 inside a title is not taken for a
        // placeholder.
        item->setToolTip(
            QStringLiteral("%1\n词汇：%2\n%3").arg(record.Text(), record.Keyword(), record.Address()));
    }
    // Connected after the rows are filled: setting their ticks emits itemChanged too, and
    // UpdateButton needs m_ok, which is still null at that point.
    connect(m_list, &QListWidget::itemChanged, this, &SendPreview::UpdateButton);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("SendPreviewOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("SendPreviewCancel"));
    // Enter then cancels, so a stray key press sends nothing.
    buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(520, 380);
    UpdateButton();
}

// The number is that of the topics listed and stays the same as ticks change; the button's text
// follows the ticks.
QString SendPreview::Heading() const
{
    return QStringLiteral(
               "%1后，这 %2 个待审主题会被删除。\n去掉勾选的主题记为“不是垃圾”，不会删除；取消则什么都不改。")
        .arg(m_change)
        .arg(m_topics.size());
}

// Every row lands in one of the two lists, so together they hold all the topics, each in list
// order.
SendChoice SendPreview::Choice() const
{
    SendChoice choice;
    for (int row = 0; row < m_list->count(); ++row) {
        const int topic = m_topics[std::size_t(row)];
        (m_list->item(row)->checkState() == Qt::Checked ? choice.sent : choice.dismissed).push_back(topic);
    }
    return choice;
}

void SendPreview::UpdateButton()
{
    // The button says what it does with the ticks as they stand.
    const SendChoice choice = Choice();
    m_ok->setText(choice.dismissed.empty()
                      ? QStringLiteral("%1，删除 %2 个").arg(m_change).arg(choice.sent.size())
                      : QStringLiteral("%1，删除 %2 个，其余 %3 个不是垃圾")
                            .arg(m_change)
                            .arg(choice.sent.size())
                            .arg(choice.dismissed.size()));
}

// exec() runs its own event loop until the dialog closes. Escape and the close button count as
// cancelling.
std::optional<SendChoice> AskWithPreview(SendPreview &preview)
{
    if (preview.exec() != QDialog::Accepted)
        return std::nullopt;
    return preview.Choice();
}

bool SendGate::Allow(ReviewQueue *queue, const RuleMatcher &candidate, const RuleMatcher &current,
                     const QString &change, QWidget *parent) const
{
    if (!queue)
        return true;
    // What the window wrote since the queue last looked counts too.
    queue->Refresh();
    // Passing the current rules leaves out topics they already send, so the question covers just
    // what this change adds.
    const std::vector<int> topics = WouldSend(*queue, candidate, &current);
    if (topics.empty())
        return true;
    // The topics as they are now: the history may be read again while the preview shows.
    QHash<int, QueuedTopic> asShown;
    // Keyed by the index that Choice() returns, so an unticked row finds its address, text and
    // keyword as they were when shown.
    for (const int topic : topics) {
        const TopicRecord &record = queue->History().Topics()[std::size_t(topic)];
        asShown.insert(topic, QueuedTopic{record.Address(), record.Text(), record.Keyword()});
    }
    SendPreview preview(change, *queue, topics, parent);
    // An empty chooser falls back to the modal dialog.
    const std::optional<SendChoice> choice = choose ? choose(preview) : AskWithPreview(preview);
    if (!choice)
        return false;
    // With three topics and one unticked, that one is dismissed here and the answer is still yes.
    // Unticking all three also lets the change go ahead.
    if (!choice->dismissed.empty()) {
        // Unticked topics that cannot be dismissed would be sent after all: change nothing.
        if (!dismiss)
            return false;
        QList<QueuedTopic> dismissed;
        for (const int topic : choice->dismissed)
            dismissed << asShown.value(topic);
        dismiss(dismissed);
    }
    return true;
}

} // namespace sorvane
