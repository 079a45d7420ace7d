// SPDX-License-Identifier: MIT
// Qt paints large areas in parts on its global thread pool: under an
// address-space limit that leaves no room for a thread's stack, a paint
// that had to start one would wait for it forever (Qt 6). A child process
// makes the pool's threads as the window does, then paints under such a
// limit, and must end.
#include "addresssanitizer.h"
#include "finishedprocess.h"
#include "mappedbytes.h"
#include "paintthreads.h"

#include <QtGui>
#include <QtTest>

#include <cstdio>
#include <cstring>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#endif

namespace {

constexpr int ImageSide = 2000;
// Room for the paint's own few blocks, not for a thread's stack.
constexpr qint64 HeadroomBytes = 64 << 10;

// The child: a gradient over a large image, thousands of scanlines that
// Qt fills in parts, under the limit; prints the centre pixel.
int runChild()
{
    int argc = 1;
    char name[] = "tst_paintthreads";
    char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    PaintThreads::startAll();
    constexpr qreal Half = ImageSide / 2.0;
    QRadialGradient gradient(Half, Half, Half);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    // The paint engine and the fonts get ready on a paint too small to be
    // filled in parts, before the limit.
    QImage small(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter(&small).fillRect(small.rect(), gradient);
    QImage image(ImageSide, ImageSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
#if defined(Q_OS_LINUX)
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(mappedBytes() + HeadroomBytes);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
#endif
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(image.rect(), gradient);
    }
    std::printf("%08x\n", image.pixel(ImageSide / 2, ImageSide / 2));
    return 0;
}

} // namespace

class TestPaintThreads : public QObject
{
    Q_OBJECT

private slots:
    void paintsUnderTightLimit();
};

void TestPaintThreads::paintsUnderTightLimit()
{
    NATTERLY_SKIP_WITHOUT_ADDRESS_LIMIT();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")});
    QVERIFY(child.waitForStarted());
    const Finished ended = finishedProcess(child);
    QVERIFY2(ended.finished, "the paint never ended");
    QVERIFY2(!ended.signaled && ended.status == 0, ended.err.constData());
    // The gradient's red centre, drawn whole.
    QCOMPARE(ended.out.trimmed(), QByteArray("ffff0000"));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChild();
    QCoreApplication application(argc, argv);
    TestPaintThreads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_paintthreads.moc"
