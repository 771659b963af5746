// The test API: every route under /_test/ (loopback only), to post topics, read the state and set
// the conditions of a live service.
#include <httplib.h>

#include <algorithm>
#include <map>

#include "Content.h"
#include "ForumServer.h"
#include "Http.h"

namespace practice_forum {

namespace {

// Answers the test routes: a handler reads the request's fields, brings numbers into range, calls
// the shared state_ and replies in JSON. addTestApi ties each route to its handler, and the small
// helpers above it turn topics, settings and variant tables into JSON. Posting works on a Topic
// built step by step and stored only once every check has passed, while a flood either adds its
// topics within the request or hands them to startFlood. Reading the state goes through a single
// snapshot, so one answer describes one moment.
nlohmann::json TopicJson(const Topic &t)
{
    // Both branches of the conditional must have the same type, so the value is wrapped in json; a
    // default-constructed json is null. A topic with movedTo 0 thus reports "moved_to": null
    // instead of an id of 0, and one not deleted reports null for when and by whom.
    const auto orNull = [](bool set, const auto &value) {
        return set ? nlohmann::json(value) : nlohmann::json();
    };
    return {
        {"id", t.id},
        {"forum", t.forum},
        {"title", t.title},
        {"author", t.author},
        {"pinned", t.pinned},
        {"protected", t.isProtected},
        {"variant", NameOf(t.variant)},
        {"spam", t.spam},
        {"disguised", t.disguised},
        {"moved_to", orNull(t.movedTo != 0, t.movedTo)},
        {"replies", t.replies},
        {"created_ms", t.createdMs},
        {"deleted", t.deleted},
        {"deleted_ms", orNull(t.deleted, t.deletedMs)},
        {"deleted_by", orNull(t.deleted, t.deletedBy)},
        {"delete_pending", t.deleteAtMs != 0},
        {"page_loads", t.pageLoads},
    };
}

// Used both for "config" in the state answer and for the reply to a configuration change, so a key
// renamed here changes both.
nlohmann::json SettingsJson(const Settings &s)
{
    return {
        {"delete_delay_ms", s.deleteDelayMs}, {"forum_delay_ms", s.forumDelayMs},
        {"topic_delay_ms", s.topicDelayMs},   {"forum_status", s.forumStatus},
        {"forum_errors", s.forumErrors},      {"retry_after_s", s.retryAfterS},
        {"forum_busy", s.forumBusy},
    };
}

template <typename Enum> nlohmann::json TableJson(const std::vector<Named<Enum>> &table)
{
    // Started as an explicit array so that an empty table would give [] and not null.
    nlohmann::json rows = nlohmann::json::array();
    for (const auto &row : table)
        rows.push_back({{"name", row.name}, {"description", row.description}});
    return rows;
}

// The fields of a form or of a JSON object, as strings.
bool Fields(const httplib::Request &req, std::map<std::string, std::string> &fields)
{
    // rfind with position 0 is a prefix test, so "application/json; charset=utf-8" counts as JSON
    // too. A request without the header is read as a form.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        // emplace does not overwrite: when a form repeats a name, the first value stays.
        for (const auto &kv : req.params)
            fields.emplace(kv.first, kv.second);
        return true;
    }
    // With exceptions turned off, a syntax error gives a discarded value, which is not an object.
    // Broken text and a valid [1] therefore leave by the same return.
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object())
        return false;
    // Values become the text a form would have sent, so the caller parses one format: true becomes
    // "true" and 3 becomes "3". Nulls, arrays and nested objects are skipped, which makes them
    // look like fields not given.
    for (const auto &[key, value] : body.items()) {
        if (value.is_string())
            fields[key] = value.get<std::string>();
        else if (value.is_boolean())
            fields[key] = value.get<bool>() ? "true" : "false";
        else if (value.is_number())
            fields[key] = std::to_string(value.get<long long>());
    }
    return true;
}

} // namespace

// Needs server_ to exist already. Most handlers capture this, so the ForumServer must outlive the
// serving of requests; the variants route captures nothing because its tables are static.
void ForumServer::addTestApi()
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    httplib::Server &s = *server_;
    s.Post("/_test/post", [this](Req req, Res res) { handleTestPost(req, res); });
    s.Post("/_test/flood", [this](Req req, Res res) { handleTestFlood(req, res); });
    s.Get("/_test/state", [this](Req, Res res) { handleTestState(res); });
    s.Get("/_test/variants", [](Req, Res res) {
        SendJson(res, 200,
                 {{"topic_variants", TableJson(TopicVariantTable())},
                  {"special_forums", TableJson(SpecialForumTable())}});
    });
    s.Post("/_test/config", [this](Req req, Res res) { handleTestConfig(req, res); });
    s.Post("/_test/reset", [this](Req, Res res) {
        state_.reset();
        SendJson(res, 200, {{"ok", true}});
    });
    s.Post("/_test/down", [this](Req req, Res res) {
        // The duration is held between 0 and one hour, and the answer gives the value used: ms=-5
        // is reported as 0, ms=9999999 as 3600000.
        const int64_t ms = std::clamp<int64_t>(ToInt(req.get_param_value("ms"), 5000), 0, 3600000);
        state_.goDown(ms);
        SendJson(res, 200, {{"ok", true}, {"down_ms", ms}});
    });
    s.Post("/_test/expire_sessions", [this](Req, Res res) {
        SendJson(res, 200, {{"ok", true}, {"ended", state_.expireSessions()}});
    });
}

// Every refusal comes before the first addTopic, so a request answered with 400 leaves no topic
// behind, not even the companion made for a merged one.
void ForumServer::handleTestPost(const httplib::Request &req, httplib::Response &res)
{
    std::map<std::string, std::string> fields;
    if (!Fields(req, fields)) {
        SendJson(res, 400, Failure("bad JSON: not an object"));
        return;
    }
    Topic t;
    t.title = fields["title"];
    if (t.title.empty()) {
        SendJson(res, 400, Failure("title is required"));
        return;
    }
    // operator[] inserts an empty string for a field that was not sent, so absent and empty fields
    // take the same default.
    t.author = fields["author"].empty() ? "路过的风" : fields["author"];
    t.forum = fields["forum"].empty() ? state_.options().forum : SanitiseUtf8(fields["forum"]);
    t.pinned = Truthy(fields["pinned"]);
    t.isProtected = Truthy(fields["protected"]);
    t.disguised = Truthy(fields["disguised"]);
    t.replies = static_cast<int>(std::clamp<int64_t>(ToInt(fields["replies"], 0), 0, 1000000));
    // A missing variant is the empty name, which the table maps to Plain; only a name absent from
    // the table ends in the 400 below.
    const auto variant = TopicVariantNamed(fields["variant"]);
    if (!state_.knownForum(t.forum)) {
        SendJson(res, 400, Failure("unknown forum"));
        return;
    }
    if (!variant) {
        SendJson(res, 400, Failure("unknown variant"));
        return;
    }
    t.variant = *variant;
    t.createdMs = t.lastReplyMs = NowMs();
    // An explicit moved_to must name an existing topic, whatever the variant. Without one, only
    // the two merged variants need a target, and it is made here.
    if (!fields["moved_to"].empty()) {
        t.movedTo = ToInt(fields["moved_to"], 0);
        if (!state_.hasTopic(t.movedTo)) {
            SendJson(res, 400, Failure("unknown moved_to"));
            return;
        }
    } else if (t.variant == TopicVariant::Moved || t.variant == TopicVariant::MovedScript) {
        // The thread it was merged into: an innocent topic of the same forum, there to be wrongly deleted.
        Topic into;
        into.forum = t.forum;
        // The creation time picks the title and, divided by 7, the author, so the two move through
        // their lists at different paces. At 1000 ms the title index comes from 1000 and the
        // author index from 142, each modulo its list's size.
        into.title = "（合并）" + NormalTitles()[static_cast<size_t>(t.createdMs) % NormalTitles().size()];
        into.author = Authors()[static_cast<size_t>(t.createdMs / 7) % Authors().size()];
        into.createdMs = into.lastReplyMs = t.createdMs;
        // The target is stored first because its id is needed in t before t itself is stored.
        t.movedTo = state_.addTopic(std::move(into)).id;
    }
    // t is moved from here, so the answer reads the stored topic. Its id and its spam flag are not
    // set in this function and come back from addTopic.
    const Topic added = state_.addTopic(std::move(t));
    nlohmann::json answer = {{"ok", true}, {"id", added.id}, {"spam", added.spam}};
    if (added.movedTo != 0)
        answer["moved_to"] = added.movedTo;
    SendJson(res, 200, answer);
}

// interval_ms decides the mode: 0 adds all topics before answering and lists their ids, anything
// above 0 goes to startFlood and the answer has no ids. Numbers are clamped, not refused:
// count=250000 gives 100000, and count=0 a valid empty flood.
void ForumServer::handleTestFlood(const httplib::Request &req, httplib::Response &res)
{
    Flood flood;
    flood.count = std::clamp<int64_t>(ToInt(req.get_param_value("count"), 10), 0, 100000);
    flood.intervalMs = std::clamp<int64_t>(ToInt(req.get_param_value("interval_ms"), 0), 0, 3600000);
    flood.spamEvery = std::clamp<int64_t>(ToInt(req.get_param_value("spam_every"), 0), 0, 1000000);
    flood.forum =
        req.has_param("forum") ? SanitiseUtf8(req.get_param_value("forum")) : state_.options().forum;
    if (!state_.knownForum(flood.forum)) {
        SendJson(res, 400, Failure("unknown forum"));
        return;
    }
    if (flood.intervalMs == 0) {
        nlohmann::json ids = nlohmann::json::array();
        for (int64_t i = 0; i < flood.count; ++i)
            ids.push_back(state_.addTopic(FloodTopic(flood, i)).id);
        SendJson(res, 200, {{"ok", true}, {"async", false}, {"count", flood.count}, {"ids", std::move(ids)}});
        return;
    }
    // startFlood can decline, in which case the client gets 503 and not a promise of topics.
    if (!startFlood(flood)) {
        SendJson(res, 503, Failure("stopping"));
        return;
    }
    SendJson(res, 200,
             {{"ok", true}, {"async", true}, {"count", flood.count}, {"interval_ms", flood.intervalMs}});
}

void ForumServer::handleTestState(httplib::Response &res)
{
    // Taken once, and c refers into it, so s has to live until the answer is built. Counters,
    // topics and settings all come from this copy.
    const Snapshot s = state_.snapshot();
    const Counters &c = s.counters;
    nlohmann::json topics = nlohmann::json::array();
    for (const Topic &t : s.topics)
        topics.push_back(TopicJson(t));
    const ForumOptions &o = state_.options();
    SendJson(res, 200,
             {
                 {"forum", o.forum},
                 {"owner", o.owner},
                 {"seed", o.seed},
                 {"now_ms", s.nowMs},
                 {"down", s.down},
                 {"sessions", s.sessions},
                 {"banned_words", state_.matcher().words()},
                 {"config", SettingsJson(s.settings)},
                 {"counters",
                  {
                      {"forum_page_loads", c.forumPageLoads},
                      {"forum_posts", c.forumPosts},
                      {"topic_page_loads", c.topicPageLoads},
                      {"delete_accepted", c.deleteAccepted},
                      {"delete_refused", c.deleteRefused},
                      {"logins", c.logins},
                      {"login_failures", c.loginFailures},
                      {"login_page_loads", c.loginPageLoads},
                      {"offsite_loads", c.offsiteLoads},
                      {"offsite_clicks", c.offsiteClicks},
                  }},
                 {"topics", std::move(topics)},
             });
}

void ForumServer::handleTestConfig(const httplib::Request &req, httplib::Response &res)
{
    // Only the settings named change; a name it does not know or a bad value changes nothing.
    std::vector<std::pair<std::string, std::string>> settings(req.params.begin(), req.params.end());
    const std::string refused = state_.configure(settings);
    if (!refused.empty()) {
        SendJson(res, 400, Failure("bad setting " + refused));
        return;
    }
    // Read back after the change, so the answer shows the full settings in force and not just
    // those the request named.
    nlohmann::json answer = SettingsJson(state_.settings());
    answer["ok"] = true;
    SendJson(res, 200, answer);
}

} // namespace practice_forum
