#pragma once

// A sticker cutter whose cuts wait for the test: every call is recorded with its bytes and
// finishes, in any order, with the sticker or the failure the test gives. Cuts still waiting when
// the test ends fail as unreadable, so nothing that awaits them is left hanging.

#include "app/compose/sticker/StickerCutter.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <functional>
#include <memory>
#include <vector>

namespace plinket::test {

class FakeStickerCutter : public StickerCutter {
public:
    struct Job {
        QByteArray bytes;
        QPromise<Sticker> promise;
        bool finished = false;
    };

    ~FakeStickerCutter() override { failAll(); }

    // Called as each cut begins.
    std::function<void()> onCut;

    QCoro::Task<Sticker> cut(QByteArray bytes) override
    {
        if (onCut)
            onCut();
        auto job = std::make_shared<Job>();
        job->bytes = bytes;
        job->promise.start();
        QFuture<Sticker> result = job->promise.future();
        m_jobs.push_back(job);
        // The job stays with the waiting cut, so it may outlive the cutter.
        const Sticker sticker = co_await result;
        co_return sticker;
    }

    const std::vector<std::shared_ptr<Job>> &jobs() const { return m_jobs; }
    std::size_t calls() const { return m_jobs.size(); }

    void release(std::size_t index, const Sticker &sticker)
    {
        Job &job = *m_jobs.at(index);
        job.promise.addResult(sticker);
        job.promise.finish();
        job.finished = true;
    }
    void fail(std::size_t index, Failure::Kind kind)
    {
        Job &job = *m_jobs.at(index);
        job.promise.setException(std::make_exception_ptr(Failure{kind}));
        job.promise.finish();
        job.finished = true;
    }
    void failAll()
    {
        for (std::size_t i = 0; i < m_jobs.size(); ++i)
            if (!m_jobs[i]->finished)
                fail(i, Failure::unreadable);
    }

private:
    std::vector<std::shared_ptr<Job>> m_jobs;
};

} // namespace plinket::test
