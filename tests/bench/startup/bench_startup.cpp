// Cold start of velko to its first rendered frame: wall time from launch and peak resident
// memory, over several runs. Prints figures; it never fails on a slow machine.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Sample
{
    double ms = -1;
    double rssMb = -1;
};

Sample runOnce(const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral(VELKO_BINARY), {QStringLiteral("--exit-after-first-frame")});
    Sample s;
    QByteArray out;
    static const QRegularExpression line(QStringLiteral("first-frame peak_rss_kb=(\\d+)"));
    while (timer.elapsed() < 30000) {
        if (!p.waitForReadyRead(30000 - int(timer.elapsed())))
            break;
        out += p.readAllStandardOutput();
        const auto m = line.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            s.ms = double(timer.nsecsElapsed()) / 1e6;
            s.rssMb = m.captured(1).toDouble() / 1024.0;
            break;
        }
    }
    p.waitForFinished(10000);
    return s;
}

void report(const char *name, const QProcessEnvironment &env, int runs)
{
    QList<Sample> samples;
    runOnce(env); // warm the page cache: "cold" means a new process
    for (int i = 0; i < runs; ++i)
        samples.append(runOnce(env));
    QList<double> ms, rss;
    for (const Sample &s : samples) {
        if (s.ms >= 0) {
            ms.append(s.ms);
            rss.append(s.rssMb);
        }
    }
    if (ms.isEmpty()) {
        std::printf("%-10s no frame reported\n", name);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(rss.begin(), rss.end());
    std::printf("%-10s first frame: median %.0f ms (min %.0f, max %.0f); peak RSS: median %.1f MB (max %.1f) over %lld runs\n",
                name, ms[ms.size() / 2], ms.first(), ms.last(), rss[rss.size() / 2], rss.last(), qlonglong(ms.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));

    QProcessEnvironment offscreen = env;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    report("offscreen", offscreen, runs);

    // A real X server (virtual framebuffer, Mesa llvmpipe), started once so that its own
    // start-up is not counted.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (!xvfb.isEmpty()) {
        QProcess server;
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray display;
        while (server.waitForReadyRead(10000)) {
            display += server.readAllStandardOutput();
            if (display.contains('\n'))
                break;
        }
        if (!display.trimmed().isEmpty()) {
            QProcessEnvironment x = env;
            x.remove(QStringLiteral("QT_QPA_PLATFORM"));
            x.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
            report("xcb", x, runs);
            // For comparison: OpenGL on Mesa's software rasteriser, which a machine
            // without a GPU would otherwise get.
            x.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
            report("xcb+gl", x, runs);
        }
        server.terminate();
        server.waitForFinished(5000);
    }
    return 0;
}
