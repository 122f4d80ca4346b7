#pragma once

// Sign-in sheets for tests: every sheet that starts is kept with what it was asked, and the
// test decides what it answers, and when (a callback, an error, or nothing at all).

#include <QList>

#include <memory>
#include <vector>

#include "../platform.h"

namespace velko::test {

class ScriptedAuthSheet final : public AuthSheet
{
public:
    struct Sheet
    {
        QUrl url;
        QString scheme;
        PresentationAnchor anchor;
        Completion done;
        bool cancelled = false;
        bool alive = true; // false once its platform objects were let go
    };

    // One start uses it up: that start returns a null session with this failure and records no
    // sheet.
    std::optional<StartFailure> failNextStart;
    std::vector<std::shared_ptr<Sheet>> sheets;

    // Index i in `sheets` is the i-th successful start, the index the answering methods expect.
    Started start(const QUrl &url, const QString &callbackScheme, PresentationAnchor anchor, Completion done) override
    {
        if (failNextStart) {
            const StartFailure failure = *std::exchange(failNextStart, std::nullopt);
            return {nullptr, failure};
        }
        auto sheet = std::make_shared<Sheet>(Sheet{url, callbackScheme, std::move(anchor), std::move(done)});
        sheets.push_back(sheet);
        return {std::make_unique<Session>(sheet), StartFailure::Start};
    }

    // What the user or the provider page does with sheet `i`.
    void redirect(size_t i, const QString &callback) { answer(i, callback, std::nullopt); }
    void fail(size_t i, std::optional<QString> description) { answer(i, std::nullopt, std::move(description)); }

private:
    // cancel only sets a flag and keeps the handler, so a test can still answer a cancelled sheet
    // and observe what the caller does.
    class Session final : public AuthSheetSession
    {
    public:
        explicit Session(std::shared_ptr<Sheet> sheet)
            : m_sheet(std::move(sheet))
        {
        }
        ~Session() override { m_sheet->alive = false; }
        void cancel() override { m_sheet->cancelled = true; }

    private:
        std::shared_ptr<Sheet> m_sheet;
    };

    // sheets.at throws for an index that was never started. Clearing `done` makes every later
    // answer on the same sheet a no-op.
    void answer(size_t i, std::optional<QString> callback, std::optional<QString> error)
    {
        // A real sheet answers once; the copy keeps the handler alive while it runs.
        const Completion done = std::exchange(sheets.at(i)->done, nullptr);
        if (done)
            done(std::move(callback), std::move(error));
    }
};

class ScriptedAppleIdAuthorizer final : public AppleIdAuthorizer
{
public:
    struct Sheet
    {
        Handlers handlers;
        bool cancelled = false;
        bool alive = true;
    };

    // Steps before the failing one still run. For example, with Controller, reached(Scopes) is
    // called, then the start fails at Controller, and Delegate is never reported.
    std::optional<Step> failNextAt;
    QString unavailable;
    std::vector<std::shared_ptr<Sheet>> sheets;

    Started start(Handlers handlers) override
    {
        // An unavailable text takes precedence and leaves failNextAt set for a later start.
        if (!unavailable.isEmpty())
            return {nullptr, Step::Provider, unavailable};
        for (Step step : {Step::Provider, Step::Request, Step::Scopes, Step::Controller, Step::Delegate, Step::Perform}) {
            if (failNextAt == step) {
                failNextAt.reset();
                return {nullptr, step, {}};
            }
            // `reached` is called without a check, so tests must supply one.
            if (step == Step::Scopes || step == Step::Delegate || step == Step::Perform)
                handlers.reached(step);
        }
        auto sheet = std::make_shared<Sheet>(Sheet{std::move(handlers)});
        sheets.push_back(sheet);
        // failedAt is irrelevant here because the request is not null.
        return {std::make_unique<Request>(sheet), Step::Provider, {}};
    }

    void authorize(size_t i, const AppleIdAuthorization &authorization)
    {
        const Handlers handlers = take(i);
        if (handlers.completed)
            handlers.completed(authorization);
    }
    void fail(size_t i, const AppleIdError &error)
    {
        const Handlers handlers = take(i);
        if (handlers.failed)
            handlers.failed(error);
    }

private:
    class Request final : public AppleIdRequest
    {
    public:
        explicit Request(std::shared_ptr<Sheet> sheet)
            : m_sheet(std::move(sheet))
        {
        }
        ~Request() override { m_sheet->alive = false; }
        void cancel() override { m_sheet->cancelled = true; }

    private:
        std::shared_ptr<Sheet> m_sheet;
    };

    // completed and failed are moved out together, so only the first of authorize or fail on a
    // sheet calls a handler. `reached` is not carried over, and the anchor is copied.
    Handlers take(size_t i)
    {
        Handlers &h = sheets.at(i)->handlers;
        Handlers taken{nullptr, std::exchange(h.completed, nullptr), std::exchange(h.failed, nullptr), h.anchor};
        return taken;
    }
};

} // namespace velko::test
