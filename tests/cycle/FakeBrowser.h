#pragma once

#include "engine/Browser.h"
#include "engine/EventLoop.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace sorvane::testing {

// Records what the cycle asks of a browser and serves whatever page the test put in it.
class FakeBrowser : public Browser
{
public:
    bool Navigate(const QString &address) override
    {
        navigations.append(address);
        return acceptNavigation;
    }
    bool Refresh() override
    {
        ++refreshes;
        return true;
    }
    // Counted as a refresh too; the test decides what the check found by what it shows next (the
    // same document: unchanged; a new one: reloaded).
    bool RefreshIfChanged() override
    {
        ++refreshes;
        ++checks;
        return true;
    }
    std::optional<int> ReadyState() const override { return readyState; }
    std::optional<qint64> LoadElapsedMs() const override { return loadElapsedMs; }
    std::shared_ptr<const PageDocument> Document() const override { return document; }
    std::optional<LoadFailure> LastLoadFailure() const override { return failure; }
    void Reread() override { ++rereads; }
    void Click(int index, const QString &expectedText, std::function<void(bool)> done) override
    {
        clicks.emplace_back(index, expectedText);
        if (holdClicks)
            heldClicks.push_back(std::move(done));
        else
            done(clickLands);
    }

    // Lets the page finish with the oldest click held back.
    void AnswerClick(bool clicked = true)
    {
        auto done = std::move(heldClicks.front());
        heldClicks.erase(heldClicks.begin());
        done(clicked);
    }

    void Show(std::vector<PageAnchor> anchors, QString url = QStringLiteral("http://forum.test/f?kw=x"))
    {
        auto page = std::make_shared<PageDocument>();
        page->url = std::move(url);
        page->anchors = std::move(anchors);
        document = std::move(page);
        readyState = ReadyStateComplete;
        failure.reset();
    }

    // The load ended without a page: an HTTP error (status), or no answer (0).
    void Fail(QString url, int status = 0, std::optional<qint64> retryAfterMs = std::nullopt)
    {
        document.reset();
        readyState = ReadyStateComplete;
        failure = LoadFailure{url, url, status, retryAfterMs};
    }

    QStringList navigations;
    int refreshes = 0;
    int checks = 0; // of the refreshes, those that only asked whether the page changed
    int rereads = 0;
    std::vector<std::pair<int, QString>> clicks;
    std::optional<int> readyState = ReadyStateComplete;
    std::optional<qint64> loadElapsedMs;
    bool holdClicks = false; // keep each click's answer until AnswerClick
    bool clickLands = true;  // whether the anchor was there to click
    std::vector<std::function<void(bool)>> heldClicks;
    std::shared_ptr<const PageDocument> document;
    std::optional<LoadFailure> failure;
    bool acceptNavigation = true;
};

// A clock the test sets and a queue the test drains.
class FakeEventLoop : public EventLoop
{
public:
    qint64 NowMs() const override
    {
        now += autoAdvanceMs;
        return now;
    }
    void Post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void PostAfter(qint64 ms, std::function<void()> task) override
    {
        delayed.emplace_back(now + ms, std::move(task));
    }

    // Moves the clock on and runs the delayed work that has come due.
    void Advance(qint64 ms)
    {
        now += ms;
        for (auto it = delayed.begin(); it != delayed.end();) {
            if (it->first <= now) {
                auto task = std::move(it->second);
                it = delayed.erase(it);
                task();
            } else {
                ++it;
            }
        }
    }

    // Runs posted work, including work posted while it runs.
    int RunPending()
    {
        int ran = 0;
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
            ++ran;
        }
        return ran;
    }

    mutable qint64 now = 1000;
    qint64 autoAdvanceMs = 0;
    std::deque<std::function<void()>> tasks;
    std::vector<std::pair<qint64, std::function<void()>>> delayed;
};

inline PageAnchor Anchor(const QString &text, const QString &href = {})
{
    return PageAnchor{text, href};
}

} // namespace sorvane::testing
