#pragma once

// A render executor that holds each job until the test finishes it, in any order.

#include "widgets/support/RenderExecutor.h"

#include <QPointer>

#include <vector>

namespace plinket::test {

class FakeRenderExecutor final : public RenderExecutor {
public:
    void run(std::function<QImage()> job, QObject *context, std::function<void(QImage)> done) override
    {
        m_jobs.push_back({std::move(job), QPointer<QObject>(context), std::move(done)});
    }
    int pending() const { return int(m_jobs.size()); }
    // Runs job `i` (in the order asked) and hands its picture back; it leaves the list.
    void finish(int i)
    {
        Job job = std::move(m_jobs.at(size_t(i)));
        m_jobs.erase(m_jobs.begin() + i);
        QImage image = job.work();
        if (job.context)
            job.done(std::move(image));
    }
    void finishAll()
    {
        while (!m_jobs.empty())
            finish(0);
    }

private:
    struct Job {
        std::function<QImage()> work;
        QPointer<QObject> context;
        std::function<void(QImage)> done;
    };
    std::vector<Job> m_jobs;
};

} // namespace plinket::test
