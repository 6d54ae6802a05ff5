#pragma once

// A segmenter that answers with a mask the test gives (or none), counts its calls, remembers the
// thread it ran on, and can hold its callers until the test lets them go.

#include "app/compose/sticker/SubjectSegmenter.h"

#include <QRect>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace plinket::test {

class FakeSubjectSegmenter final : public SubjectSegmenter {
public:
    using Answer = std::function<std::optional<SoftMask>(const QImage &picture)>;

    explicit FakeSubjectSegmenter(Answer answer) : m_answer(std::move(answer)) {}

    // 1 inside `subject`, 0 elsewhere, at the picture's size.
    static Answer rectangle(QRect subject)
    {
        return [subject](const QImage &picture) -> std::optional<SoftMask> {
            SoftMask mask{picture.width(), picture.height(), std::vector<float>(std::size_t(picture.width()) * std::size_t(picture.height()), 0.0f)};
            for (int y = 0; y < mask.height; ++y)
                for (int x = 0; x < mask.width; ++x)
                    if (subject.contains(x, y))
                        mask.values[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] = 1.0f;
            return mask;
        };
    }
    static Answer none()
    {
        return [](const QImage &) -> std::optional<SoftMask> { return std::nullopt; };
    }

    std::optional<SoftMask> subjectMask(const QImage &picture) const override
    {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        m_thread = QThread::currentThread();
        m_pictureSize = picture.size();
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        lock.unlock();
        return m_answer(picture);
    }

    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QThread *thread() const
    {
        std::lock_guard lock(m_mutex);
        return m_thread;
    }
    QSize pictureSize() const
    {
        std::lock_guard lock(m_mutex);
        return m_pictureSize;
    }

    // While held, calls wait inside subjectMask.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // Waits until `count` calls have come in.
    void waitForCalls(int count) const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this, count] { return m_calls >= count; });
    }

private:
    Answer m_answer;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_calls = 0;
    mutable QThread *m_thread = nullptr;
    mutable QSize m_pictureSize;
    bool m_held = false;
};

} // namespace plinket::test
