#include "widgets/support/RenderExecutor.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace plinket;

class TestRenderExecutor : public QObject {
    Q_OBJECT
private slots:
    // Renders hold screen-sized buffers: the shared executor runs them one at a time, in the order
    // asked, and hands each picture back on the main thread.
    void rendersRunOneAtATimeInOrder()
    {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        QList<int> finished;
        QObject context;
        for (int i = 0; i < 4; ++i)
            RenderExecutor::threadPool().run(
                [&running, &most] {
                    const int now = ++running;
                    most = std::max(most.load(), now);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    --running;
                    return QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
                },
                &context, [&finished, i](QImage image) {
                    QVERIFY(!image.isNull());
                    QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
                    finished << i;
                });
        QTRY_COMPARE(finished.size(), 4);
        QCOMPARE(finished, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(most.load(), 1);
    }

    // A render whose context went away hands nothing back.
    void aGoneContextGetsNothing()
    {
        bool called = false;
        std::atomic<bool> ran{false};
        auto *context = new QObject;
        RenderExecutor::threadPool().run(
            [&ran] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ran = true;
                return QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            },
            context, [&called](QImage) { called = true; });
        delete context;
        // Renders run one at a time and hand back in order: once a later one's result is in, the
        // gone context's would have been.
        QObject alive;
        bool later = false;
        RenderExecutor::threadPool().run([] { return QImage(); }, &alive, [&later](QImage) { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(ran.load());
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestRenderExecutor)
#include "tst_renderexecutor.moc"
