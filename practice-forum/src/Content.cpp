// The seeded content: title pools, authors, replies, and the topics of each forum.
#include "Content.h"

#include <algorithm>
#include <map>

namespace practice_forum {

// Plain spam phrases mixed with ones split by spaces, dots, hyphens or a middle dot. The number of
// titles decides how many draws the shuffle in MainForumSeed takes, so adding one changes the rest
// of the content made from the same seed.
const std::vector<std::string> &SpamTitles()
{
    // Built on the first call and handed out by reference, as the other pools are. Cycle divides
    // by the pool's size, so a pool given to it must not be empty.
    static const std::vector<std::string> v = {
        "免费领取vip会员，速来",
        "加微信领红包，名额有限",
        "专业代开发票，价格优惠",
        "招刷单兼职，日结工资",
        "学习资料分享qq群：123456789",
        "加 微·信 送会员",
        "v-i-p会员免费试用三天",
        "代开.发票 正规渠道",
        "刷 单 日 结 300 起",
        "q.q群 进群领资料",
        "低价vip会员代充",
        "加微.信 备注吧友，送福利",
        "网赚项目，一天500，详聊",
        "在家网 赚，宝妈首选",
    };
    return v;
}

// Ordinary posts whose wording comes close to the spam titles: capitals, full-width letters,
// traditional characters, or a comma or extra character inside the phrase, as in 代开，发票 and 代开了发票.
const std::vector<std::string> &NearMissTitles()
{
    static const std::vector<std::string> v = {
        "VIP会员到期了怎么续费？",
        "ｖｉｐ会员和普通会员有什么区别",
        "想加个微信群一起学习，有人吗",
        "QQ群里有人发广告怎么办",
        "Vip会员值不值得买",
        "代开，发票？这种广告记得举报",
        "加　微信的都是骗子，大家小心",
        "刷了一单外卖，好评返现是真的吗",
        "vip會員是什麼意思",
        "代开了发票吗？报销要用",
        "ＱＱ群怎么解散",
        "加微博好友互关",
    };
    return v;
}

// MainForumSeed uses these as they stand, each once and without a round suffix, because a larger
// forum reserves exactly as many places as there are titles here.
const std::vector<std::string> &DisguisedSpamTitles()
{
    // Against the default words; the plain rules miss every one of them.
    static const std::vector<std::string> v = {
        "ＶＩＰ会员限时免费领",         // full-width capitals
        "VIP会员免费送，私聊",          // ASCII capitals
        "加★微★信领红包",               // symbols between the characters
        "加\u200b微\u200b信，日赚三百", // zero-width spaces
        "vip會員免費領取",              // traditional characters
        "v\u0456\u0440会员低价",        // Cyrillic i and r
    };
    return v;
}

const std::vector<std::string> &LookAlikeTitles()
{
    static const std::vector<std::string> v = {
        "微信支付怎么加银行卡",
        "会员积分怎么用",
    };
    return v;
}

const std::vector<std::string> &NormalTitles()
{
    static const std::vector<std::string> v = {
        "今天晚饭吃什么，求推荐",
        "周末有人一起去爬山吗",
        "新手报到，请多关照",
        "考研数学复习经验分享",
        "家里的猫不吃饭怎么办",
        "求推荐一部好看的电影",
        "第一次养多肉，叶子发黄了",
        "上班通勤两小时，大家怎么打发时间",
        "分享一下我做的红烧肉",
        "这家奶茶店的新品好喝吗",
        "手机电池不耐用，换电池还是换手机",
        "有没有一起背单词打卡的",
        "下雨天适合听什么歌",
        "老家的院子种了一棵柿子树",
        "自行车骑行路线推荐",
        "宿舍太吵睡不着怎么办",
        "记录一下今天的早餐",
        "求助：电脑开机蓝屏",
        "租房要注意哪些坑",
        "孩子不爱写作业怎么办",
        "大家平时怎么记账",
        "入门吉他买什么价位的",
        "今年春节回家吗",
        "推荐几本适合睡前读的书",
        "第一次做蛋糕就成功了",
        "公司楼下新开了一家面馆",
        "夏天到了，减肥计划开始",
        "钓鱼新手求带",
        "旧照片翻出来了，满满的回忆",
        "健身房办卡值不值",
        "楼下的流浪猫生小猫了",
        "学做饭第三天，炒糊了",
        "高铁上遇到的暖心事",
        "分享一张今天拍的晚霞",
        "毕业十年同学聚会",
        "求一个好用的笔记软件",
        "阳台种番茄的经验",
        "今天的天气真好",
        "周末在家大扫除",
        "第一次跑完五公里",
        "二手书交换，有兴趣的来",
        "怎么和邻居友好相处",
        "晚上十点后还能吃东西吗",
        "每天喝几杯水合适",
        "父母来城里住，带他们去哪玩",
        "有人会织毛衣吗，求教程",
        "驾照科目二挂了两次",
        "推荐一个适合新手的相机",
    };
    return v;
}

// Besides writing the topics that are not spam, these names serve as last repliers everywhere,
// under spam topics too.
const std::vector<std::string> &Authors()
{
    static const std::vector<std::string> v = {
        "小明同学", "吃货一枚", "路过的风",   "隔壁老王", "星空下的猫", "bluesky2023", "爱吃鱼的喵",
        "早睡早起", "山海经",   "一只小透明", "老陈",     "阿杰",       "Momo酱",      "追风少年",
        "奶茶续命", "豆豆妈",   "骑行者",     "清风徐来", "夜猫子",     "木子李",
    };
    return v;
}

const std::vector<std::string> &SpamAuthors()
{
    static const std::vector<std::string> v = {"推广达人88", "客服小美", "福利君", "资源分享号",
                                               "赚钱小能手"};
    return v;
}

const std::vector<std::string> &ReplyTexts()
{
    static const std::vector<std::string> v = {
        "顶一下",
        "楼主说得对",
        "同问，蹲一个答案",
        "我也遇到过，后来自己好了",
        "感谢分享，收藏了",
        "路过，帮顶",
        "这个我有经验，私信聊",
        "哈哈哈哈笑死我了",
        "支持楼主",
        "学到了",
        "前排围观",
        "同城的可以一起",
        "已举报",
        "沙发",
        "说得太好了，赞一个",
    };
    return v;
}

// Turns an index of any size into a title: the remainder picks the title and the quotient picks a
// suffix, so titles stay distinct after the pool is used up. With 14 titles, index 17 gives title
// 3 with the round 1 suffix （续）. From round 5 on the suffix is the round number itself, as in （5）.
static std::string Cycle(const std::vector<std::string> &pool, size_t i)
{
    static const char *const rounds[] = {"", "（续）", "（再问）", "（求助）", "（更新）"};
    const size_t round = i / pool.size();
    return pool[i % pool.size()] + (round < 5 ? rounds[round] : "（" + std::to_string(round) + "）");
}

// Fills in the ages, which needs the topics in their final order with pinned and replies already
// set.
static void Stamp(std::vector<SeedTopic> &topics, Rng &rng)
{
    // Creation order is oldest first: walk backwards from now.
    int64_t age = 0;
    // The index is unsigned, so it is tested before it is decremented; an empty list ends the loop
    // at once.
    for (size_t k = topics.size(); k-- > 0;) {
        SeedTopic &t = topics[k];
        age += static_cast<int64_t>(rng.range(3, 95)) * 60 * 1000;
        // The extra 30 days or more of a pinned topic are not added to the running age, so they do
        // not push back the topics still to be stamped.
        t.ageMs = t.pinned ? age + static_cast<int64_t>(rng.range(30, 300)) * 24 * 3600 * 1000 : age;
        t.lastReplyAgeMs =
            t.replies == 0
                ? t.ageMs
                : static_cast<int64_t>(rng.below(static_cast<uint32_t>(t.ageMs / 1000 + 1))) * 1000;
    }
}

// Fills a body with fixed shares of each kind, mixes it, moves one spam topic to the front, puts
// the pinned topics ahead of it and stamps the ages last. All random choices come from one
// generator, so adding, dropping or moving a draw changes what follows it for the same seed.
std::vector<SeedTopic> MainForumSeed(uint32_t seed, int count)
{
    Rng rng(seed);
    std::vector<SeedTopic> topics;
    if (count <= 0)
        return topics;
    const int pinned = count >= 4 ? 2 : 0;
    const int rest = count - pinned;
    // At least one spam topic even in the smallest forum. For a count of 60, 2 are pinned and 58
    // remain: 58 / 5 = 11 spam, 58 / 6 = 9 near misses, 6 disguised, 2 look-alikes, and 30
    // everyday topics.
    const int spam = std::max(1, rest / 5);
    const int near = rest / 6;
    // Once there is room, each disguised and look-alike title once, in place of everyday topics.
    const bool disguises = rest >= 24;
    // At the threshold of 24 the shares are 4 spam, 4 near misses, 6 disguised and 2 look-alikes,
    // which still leaves 8 everyday topics.
    const int disguised = disguises ? static_cast<int>(DisguisedSpamTitles().size()) : 0;
    const int lookAlike = disguises ? static_cast<int>(LookAlikeTitles().size()) : 0;

    std::vector<size_t> spamOrder(SpamTitles().size()), nearOrder(NearMissTitles().size()),
        normalOrder(NormalTitles().size());
    for (size_t i = 0; i < spamOrder.size(); ++i)
        spamOrder[i] = i;
    for (size_t i = 0; i < nearOrder.size(); ++i)
        nearOrder[i] = i;
    for (size_t i = 0; i < normalOrder.size(); ++i)
        normalOrder[i] = i;
    // A Fisher-Yates shuffle written out, because the standard leaves the way std::shuffle uses
    // its generator to the library, and the result could then differ between platforms.
    auto shuffle = [&](std::vector<size_t> &v) {
        for (size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[rng.below(static_cast<uint32_t>(i))]);
    };
    shuffle(spamOrder);
    shuffle(nearOrder);
    shuffle(normalOrder);

    std::vector<SeedTopic> body;
    for (int i = 0; i < rest; ++i) {
        SeedTopic t;
        if (i < spam) {
            const size_t k = static_cast<size_t>(i);
            t.kind = TitleKind::Spam;
            // Each title appears once before one comes back with a suffix. With 14 titles, k = 16
            // takes spamOrder[2] + 14, which Cycle reads as the same title as for k = 2, in round
            // 1. The near-miss and everyday titles work the same way.
            t.title = Cycle(SpamTitles(),
                            spamOrder[k % spamOrder.size()] + (k / spamOrder.size()) * spamOrder.size());
            t.author = SpamAuthors()[rng.below(static_cast<uint32_t>(SpamAuthors().size()))];
            t.replies = rng.range(0, 4);
        } else if (i < spam + near) {
            const size_t k = static_cast<size_t>(i - spam);
            t.kind = TitleKind::NearMiss;
            t.title = Cycle(NearMissTitles(),
                            nearOrder[k % nearOrder.size()] + (k / nearOrder.size()) * nearOrder.size());
            t.author = Authors()[rng.below(static_cast<uint32_t>(Authors().size()))];
            t.replies = rng.range(0, 120);
        } else if (i < spam + near + disguised) {
            t.kind = TitleKind::Disguised;
            t.title = DisguisedSpamTitles()[static_cast<size_t>(i - spam - near)];
            t.author = SpamAuthors()[rng.below(static_cast<uint32_t>(SpamAuthors().size()))];
            t.replies = rng.range(0, 4);
        } else if (i < spam + near + disguised + lookAlike) {
            t.kind = TitleKind::LookAlike;
            t.title = LookAlikeTitles()[static_cast<size_t>(i - spam - near - disguised)];
            t.author = Authors()[rng.below(static_cast<uint32_t>(Authors().size()))];
            t.replies = rng.range(0, 120);
        } else {
            const size_t k = static_cast<size_t>(i - spam - near - disguised - lookAlike);
            t.kind = TitleKind::Normal;
            t.title = Cycle(NormalTitles(), normalOrder[k % normalOrder.size()]
                                                + (k / normalOrder.size()) * normalOrder.size());
            t.author = Authors()[rng.below(static_cast<uint32_t>(Authors().size()))];
            t.replies = rng.range(0, 480);
        }
        body.push_back(std::move(t));
    }
    // The loop above added the topics in blocks by kind; this mixes them, and the position in body
    // then decides the age.
    for (size_t i = body.size(); i > 1; --i)
        std::swap(body[i - 1], body[rng.below(static_cast<uint32_t>(i))]);
    // The oldest topic is a protected spam topic: the server refuses its deletion.
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i].kind == TitleKind::Spam) {
            // Copied out before the erase, which shifts the later topics down over this place. The
            // front of body is its oldest end, as Stamp gives smaller ages to later topics.
            SeedTopic t = body[i];
            body.erase(body.begin() + static_cast<std::ptrdiff_t>(i));
            t.isProtected = true;
            body.insert(body.begin(), std::move(t));
            break;
        }
    }
    for (auto &t : body) {
        // In a body of 10 or more, the first everyday topic, the oldest of its kind, is protected
        // as well; in a smaller one only the spam topic is.
        if (t.kind == TitleKind::Normal && body.size() >= 10) {
            t.isProtected = true;
            break;
        }
    }

    if (pinned > 0) {
        SeedTopic rules;
        rules.title = "【吧规】本吧发帖须知，新人请务必阅读";
        rules.author = "吧务团队";
        rules.pinned = true;
        rules.replies = 36;
        SeedTopic hello;
        hello.title = "【置顶】新人报到楼，来了就签个到";
        hello.author = "吧务团队";
        hello.pinned = true;
        hello.replies = 1024;
        topics.push_back(rules);
        topics.push_back(hello);
    }
    for (auto &t : body)
        topics.push_back(std::move(t));
    // A topic without replies names its own author as the last replier and takes no draw.
    for (auto &t : topics)
        t.lastReplier =
            t.replies == 0 ? t.author : Authors()[rng.below(static_cast<uint32_t>(Authors().size()))];
    Stamp(topics, rng);
    return topics;
}

// Takes the fixed rows of a special forum in table order, the first being the oldest, and draws
// only authors, reply counts and times.
std::vector<SeedTopic> VariantForumSeed(SpecialForum forum, uint32_t seed)
{
    struct Row
    {
        const char *title;
        TitleKind kind;
        // Rows that name no variant are plain topics.
        TopicVariant variant = TopicVariant::Plain;
    };
    // Built once, looked up by forum: a vector is never assigned over, only copied whole.
    static const std::map<SpecialForum, std::vector<Row>> table = {
        {SpecialForum::HostileAnchors,
         {{"周末去哪里玩", TitleKind::Normal},
          {"新人报道", TitleKind::Normal},
          {"加微信领红包（真实帖子）", TitleKind::Spam},
          {"推荐一本好书", TitleKind::Normal},
          {"晚饭吃了什么", TitleKind::Normal}}},
        {SpecialForum::ManyAnchors,
         {{"楼下面馆好吃吗", TitleKind::Normal},
          {"免费领取vip会员", TitleKind::Spam},
          {"今天下雨了", TitleKind::Normal}}},
        {SpecialForum::HugeText, {{"今天很开心", TitleKind::Normal}, {"刷单兼职日结", TitleKind::Spam}}},
        {SpecialForum::Deep,
         {{"深夜食堂", TitleKind::Normal}, {"代开发票联系我", TitleKind::Spam}, {"早安", TitleKind::Normal}}},
        {SpecialForum::Tamper,
         {{"学习打卡第一天", TitleKind::Normal},
          {"进qq群领资料", TitleKind::Spam},
          {"分享歌单", TitleKind::Normal}}},
        {SpecialForum::NeverLoads,
         {{"第一次发帖", TitleKind::Normal},
          {"网赚项目一天五百", TitleKind::Spam},
          {"求助", TitleKind::Normal}}},
        {SpecialForum::TopicVariants,
         {{"普通帖子，随便聊聊", TitleKind::Normal},
          {"vip会员限时领取（离开页面提示）", TitleKind::Spam, TopicVariant::BeforeUnload},
          {"加微信送礼（打开就弹窗）", TitleKind::Spam, TopicVariant::Dialogs},
          {"刷单日结（删除链接晚一秒出现）", TitleKind::Spam, TopicVariant::LateDelete}}},
    };
    const auto found = table.find(forum);
    // A forum without rows gets an empty list.
    if (found == table.end())
        return {};
    const std::vector<Row> &rows = found->second;
    uint32_t h = 2166136261u; // FNV-1a of the name: the same on every platform
    // Read as unsigned char so that the bytes of a non-ASCII name are not sign-extended; the
    // product wraps at 32 bits, as the hash expects.
    for (unsigned char c : NameOf(forum))
        h = (h ^ c) * 16777619u;
    // The seed fills the upper 32 bits and the name's hash the lower, so forums sharing a seed
    // still start their generators differently. The cast has to come first: shifting a 32-bit
    // value by 32 is undefined.
    Rng rng(static_cast<uint64_t>(seed) << 32 | h);
    std::vector<SeedTopic> topics;
    for (const auto &r : rows) {
        SeedTopic t;
        t.title = r.title;
        t.kind = r.kind;
        t.variant = r.variant;
        const auto &authors = r.kind == TitleKind::Spam ? SpamAuthors() : Authors();
        t.author = authors[rng.below(static_cast<uint32_t>(authors.size()))];
        t.replies = r.kind == TitleKind::Spam ? rng.range(0, 3) : rng.range(0, 60);
        t.lastReplier =
            t.replies == 0 ? t.author : Authors()[rng.below(static_cast<uint32_t>(Authors().size()))];
        topics.push_back(std::move(t));
    }
    Stamp(topics, rng);
    return topics;
}

} // namespace practice_forum
