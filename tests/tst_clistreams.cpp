// SPDX-License-Identifier: MIT
// natterly-cli's streams as a real process meets them: endless and huge
// inputs, closed and full standard descriptors, files that change while
// they are read, and the messages for empty and UTF-16 files.
#include "finishedprocess.h"
#include "memorygroup.h"
#include "tempfiles.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A text whose walk at N 1 draws nothing that matters: every letter has
// one follower.
const QByteArray cycleText = "abcabcabc";

// Runs a bash command line with the program as $1 and the words as $2 ….
Finished runShell(const QString &command, const QStringList &words = {})
{
    QProcess process;
    // The word after the command becomes $0, so the second "bash" is a filler that lets the
    // program's path land on $1 and the first extra word on $2.
    process.start(QStringLiteral("bash"),
                  QStringList{QStringLiteral("-c"), command, QStringLiteral("bash"),
                              QStringLiteral(NATTERLY_CLI)}
                          + words);
    // A command that reads standard input sees its end at once; with the channel left open it
    // would wait for input that is not coming.
    process.closeWriteChannel();
    return finishedProcess(process);
}

// A missing or unreadable file gives the same empty array as an empty one. The stream tests rely
// on that: where output is closed or full no capture file is created, and the expected bytes are
// simply empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of that many bytes that are all holes: it costs no disk.
QString sparseFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    QString path = dir.filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    // O_TRUNC drops what an earlier file of that name held, so that the whole length set next is a
    // hole.
    const int descriptor = open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (descriptor < 0)
        return {};
    // ftruncate() also lengthens a file, and the bytes it adds read as zeros. A failure here or in
    // open() comes back as an empty path, which the callers test before they use it.
    const bool sized = ftruncate(descriptor, off_t(size)) == 0;
    close(descriptor);
    return sized ? path : QString();
}

// What becomes of the child's standard descriptors.
struct Streams
{
    // Given is for input and errors alone: there is no given descriptor for output, and place()
    // hands givenError to every descriptor other than standard input.
    enum Kind { Captured, Closed, Full, Given };
    Kind input = Captured; // Captured: empty input
    Kind output = Captured;
    Kind error = Captured;
    // The child gets a duplicate, which shares the file offset with the test's own descriptor. The
    // test keeps ownership and must close its side itself.
    int givenInput = -1; // for Given input: shared with the child
    int givenError = -1; // for Given errors
};

// The program started with posix_spawn, which can leave a descriptor
// closed as QProcess cannot; output and errors go to files.
class Spawned
{
public:
    // The constructor starts the process at once. The capture files have fixed names in the
    // directory, so two objects must not be in use in one directory at the same time; wait() must
    // be called to reap the child and clear the files.
    Spawned(const QTemporaryDir &dir, const QStringList &arguments, const Streams &streams)
        : m_outPath(QFile::encodeName(dir.filePath(QStringLiteral("out"))))
        , m_errPath(QFile::encodeName(dir.filePath(QStringLiteral("err"))))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Records one action for one descriptor; nothing is opened or closed in the test itself.
        // The child carries the actions out in the order they were added, before the program
        // starts.
        const auto place = [&](int descriptor, Streams::Kind kind, const char *captured) {
            switch (kind) {
            case Streams::Captured:
                posix_spawn_file_actions_addopen(
                        &actions, descriptor, captured,
                        descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0600);
                break;
            case Streams::Closed:
                posix_spawn_file_actions_addclose(&actions, descriptor);
                break;
            case Streams::Full:
                // /dev/full opens like any file and fails each write with ENOSPC, so the error
                // shows only when the program writes.
                posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/full", O_WRONLY, 0);
                break;
            case Streams::Given:
                posix_spawn_file_actions_adddup2(&actions,
                                                 descriptor == STDIN_FILENO ? streams.givenInput
                                                                            : streams.givenError,
                                                 descriptor);
                break;
            }
        };
        place(STDIN_FILENO, streams.input, "/dev/null");
        place(STDOUT_FILENO, streams.output, m_outPath.constData());
        place(STDERR_FILENO, streams.error, m_errPath.constData());

        // The list owns the bytes that argv points into, so it has to stay alive and unchanged
        // until posix_spawn() has returned. The program's own path goes first, as argv[0].
        QList<QByteArray> words{QByteArray(NATTERLY_CLI)};
        for (const QString &argument : arguments)
            words.append(QFile::encodeName(argument));
        QVector<char *> argv;
        for (QByteArray &word : words)
            argv.append(word.data());
        // posix_spawn() finds the end of the arguments by this null pointer.
        argv.append(nullptr);
        // Success is a return of 0; a failure is returned as an error number. The path is used as
        // it stands, without a search of PATH, and the child gets the environment of this moment,
        // so variables for it must be set before the object is made.
        m_spawned = posix_spawn(&m_child, argv.at(0), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }

    bool spawned() const { return m_spawned; }
    pid_t child() const { return m_child; }

    // Blocks until the child ends, then gathers its status and captured bytes. It works once for
    // each object: a second waitpid() finds no child, and the result comes back without the fields
    // set below.
    Finished wait()
    {
        Finished result;
        int status = 0;
        if (!m_spawned || waitpid(m_child, &status, 0) != m_child)
            return result;
        result.finished = true;
        result.signaled = WIFSIGNALED(status);
        // An exit status is 0 to 255, so -1 for a child ended by a signal cannot be taken for one.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(QFile::decodeName(m_outPath));
        result.err = readFile(QFile::decodeName(m_errPath));
        // A later run in the same directory may have its output closed and so create no file; a
        // file left over from this run would then be read as that run's output.
        QFile::remove(QFile::decodeName(m_outPath));
        QFile::remove(QFile::decodeName(m_errPath));
        return result;
    }

private:
    QByteArray m_outPath;
    QByteArray m_errPath;
    pid_t m_child = 0;
    bool m_spawned = false;
};

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// per row. The slots share m_dir, so a file name used twice means the later write replaces the
// earlier file.
class TestCliStreams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endlessWalk_data();
    void endlessWalk();
    void endlessInput_data();
    void endlessInput();
    void sparseFileRefusedBySize();
    void inMemoryGroup_data();
    void inMemoryGroup();
    void standardStreams_data();
    void standardStreams();
    void fileCutShortWhileRead();
    void progressOnTerminalOnly_data();
    void progressOnTerminalOnly();
    void messages_data();
    void messages();

private:
    QTemporaryDir m_dir;
};

void TestCliStreams::initTestCase()
{
    // A failure here keeps the other slots from running, so they can build paths in the directory
    // without checking it again.
    QVERIFY(m_dir.isValid());
}

void TestCliStreams::endlessWalk_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("start");

    QTest::newRow("characters") << QStringList{"-n", "3"} << QByteArray("One");
    QTest::newRow("words") << QStringList{"--words", "-n", "1"} << QByteArray("One fish, ");
    QTest::newRow("words, N 2") << QStringList{"--words"} << QByteArray("One fish, two ");
}

void TestCliStreams::endlessWalk()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, start);

    // Many chunks of the walk, until the reader has had enough: then the
    // run ends quietly, as a stream cut short by its reader does.
    const QByteArray text = "One fish, two fish. Red fish, blue fish!\nSay: \"one\" -- or two?\n";
    const QString path = writeFile(m_dir, QStringLiteral("fish.txt"), text);
    // "${@:3}" puts the row's options before the file name in $2. head closes the pipe after
    // 300000 bytes, and PIPESTATUS gives the status of both sides, where the pipeline alone would
    // give only head's. A program killed by SIGPIPE would show as 141, that is 128 + 13, instead
    // of the 0 expected. The walk goes to a file, so only the echo reaches piped.out.
    const Finished piped =
            runShell(R"("$1" -c 0 --seed 3 "${@:3}" "$2" | head -c 300000 > "$2.out"; )"
                     R"(echo "${PIPESTATUS[@]}")",
                     QStringList{path} + arguments);
    QVERIFY2(piped.finished, "still writing");
    QCOMPARE(piped.err, QByteArray());
    QCOMPARE(piped.out, QByteArray("0 0\n"));
    const QByteArray streamed = readFile(path + QStringLiteral(".out"));
    QCOMPARE(streamed.size(), 300000);
    QVERIFY(streamed.startsWith(start));
    for (const char byte : streamed)
        QVERIFY2(text.contains(byte), "a byte the text does not hold");

    // Into a full device: the first chunk fails the run.
    const Finished full =
            runShell(R"(exec "$1" -c 0 "${@:3}" "$2" > /dev/full)", QStringList{path} + arguments);
    QVERIFY2(full.finished, "still writing");
    QCOMPARE(full.status, 1);
    QCOMPARE(full.err, QByteArray("natterly-cli: write error: No space left on device\n"));
}

void TestCliStreams::endlessInput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("message");

    const QByteArray tooLong = ": the input is too long: the most is 1073741823 code units\n";
    // exec is possible here because the program is the whole command. In the pipe row bash stays
    // and passes on the status of the last command, the program, while yes ends once nobody reads
    // its pipe.
    QTest::newRow("/dev/zero") << R"(exec "$1" /dev/zero)"
                               << "natterly-cli: /dev/zero" + tooLong;
    QTest::newRow("endless pipe") << R"(yes | "$1")"
                                  << "natterly-cli: standard input" + tooLong;
}

void TestCliStreams::endlessInput()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, message);

    const Finished finished = runShell(command);
    QVERIFY2(finished.finished, "still reading");
    // In the pipe row this speaks of bash alone: a program killed there shows as a status above
    // 128, which the comparison with 1 catches.
    QVERIFY(!finished.signaled);
    QCOMPARE(finished.err, message);
    QCOMPARE(finished.status, 1);
    QCOMPARE(finished.out, QByteArray());
}

void TestCliStreams::sparseFileRefusedBySize()
{
    // 2.2 GB of holes: past the unit limit by its size alone.
    const QString path = sparseFile(m_dir, QStringLiteral("holes.txt"), 2200000000);
    QVERIFY(!path.isEmpty());
    const Finished named = runShell(R"(exec "$1" "$2")", {path});
    QVERIFY(named.finished);
    QCOMPARE(named.err,
             "natterly-cli: " + QFile::encodeName(path)
                     + ": the input is too long: the most is 1073741823 code units\n");
    QCOMPARE(named.status, 1);
    QCOMPARE(named.out, QByteArray());

    // As standard input the file's offset is shared: it shows that not a
    // byte was read.
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(descriptor >= 0);
    Streams streams;
    streams.input = Streams::Given;
    streams.givenInput = descriptor;
    Spawned spawned(m_dir, {}, streams);
    const Finished given = spawned.wait();
    // Moving by 0 from the current place only reports the offset. It is taken after the child has
    // ended, so it covers all its reading, and before close(), which gives up the descriptor.
    const off_t read = lseek(descriptor, 0, SEEK_CUR);
    close(descriptor);
    // The checks wait until the descriptor is closed, because a failed one returns from the
    // function at once.
    QVERIFY(given.finished);
    QCOMPARE(given.err,
             QByteArray("natterly-cli: standard input: the input is too long: the most is "
                        "1073741823 code units\n"));
    QCOMPARE(given.status, 1);
    QCOMPARE(qint64(read), qint64(0));
}

void TestCliStreams::inMemoryGroup_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("sparseSize"); // of $2, when it is a sparse file
    // A part of the message, not the whole: the test looks for it anywhere in the one line
    // written.
    QTest::addColumn<QByteArray>("message");

    constexpr qint64 Gibibyte = qint64(1) << 30;
    const QByteArray forMemory = ": the input is too long for the memory: ";
    QTest::newRow("/dev/zero") << Gibibyte << R"(exec "$1" /dev/zero)" << qint64(0)
                               << "/dev/zero" + forMemory;
    QTest::newRow("endless pipe") << Gibibyte << R"(yes | "$1")" << qint64(0)
                                  << "standard input" + forMemory;
    // 1500000000 is above the limit of 1073741823, so the message is about the unit limit although
    // the group has only 1 GiB. The 1000000000 of the next rows is below it, which leaves memory
    // as the reason.
    QTest::newRow("1.5 GB sparse file") << Gibibyte << R"(exec "$1" "$2")" << qint64(1500000000)
                                        << QByteArray(": the input is too long: the most is ");
    // Under the unit limit: read until the room ends.
    QTest::newRow("1 GB sparse file")
            << Gibibyte << R"(exec "$1" "$2")" << qint64(1000000000) << forMemory;
    // Its text would need 636 MB at the least: refused by its size.
    QTest::newRow("1 GB sparse file, 256 MiB")
            << Gibibyte / 4 << R"(exec "$1" "$2")" << qint64(1000000000)
            << QByteArray(" need at least ");
}

void TestCliStreams::inMemoryGroup()
{
    QFETCH(qint64, limit);
    QFETCH(QString, command);
    QFETCH(qint64, sparseSize);
    QFETCH(QByteArray, message);
#if defined(NATTERLY_SANITIZED)
    QSKIP("the sanitizers' allocator and shadow memory change what a process uses");
#endif
    // The group has to outlive the run, which joins it through the file that processes() names.
    // Where it gives a reason to skip, the test is skipped and not failed.
    const MemoryGroup group(limit);
    if (!group.skipReason().isEmpty())
        QSKIP(qPrintable(group.skipReason()));
    const QString path =
            sparseSize > 0 ? sparseFile(m_dir, QStringLiteral("group.txt"), sparseSize) : QString();
    QVERIFY(sparseSize == 0 || !path.isEmpty());

    // The shell writes its own process number into the group's file first, and && lets the command
    // run only if that worked. The program, and yes in the pipe row, inherit the group from the
    // shell. In rows without a file the path is an empty word that still takes up $2, so the
    // group's file stays $3.
    const Finished finished =
            runShell(R"(echo $$ > "$3" && )" + command, {path, group.processes()});
    // The file goes before the checks, since a failed one would return and leave it behind.
    if (!path.isEmpty())
        QFile::remove(path);
    QVERIFY2(finished.finished, "still reading");
    // 137 is 128 + 9, bash's status for a command ended by SIGKILL. It covers the pipe row, where
    // the shell outlives the program; signaled covers the rows that use exec. Checked ahead of the
    // status, it gives the clearer message.
    QVERIFY2(finished.status != 137, "killed");
    QVERIFY(!finished.signaled);
    QCOMPARE(finished.status, 1);
    QCOMPARE(finished.out, QByteArray());
    // Exactly one newline means one line of error and nothing else, such as a second message from
    // the shell.
    QVERIFY2(finished.err.startsWith("natterly-cli: ") && finished.err.contains(message)
                     && finished.err.count('\n') == 1,
             finished.err.constData());
    if (!path.isEmpty())
        QVERIFY2(finished.err.contains(QFile::encodeName(path)), finished.err.constData());
}

void TestCliStreams::standardStreams_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The kinds travel as plain ints, which QtTest can store without registering the enum, and are
    // cast back in standardStreams().
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out"); // when captured
    QTest::addColumn<QByteArray>("err"); // when captured

    const QString text = writeFile(m_dir, QStringLiteral("cycle.txt"), cycleText);
    // With one follower for each letter the walk can only go a, b, c, a, b, c, a, b, so the 8
    // characters are known without a seed.
    const QStringList walk{"-n", "1", "-c", "8", text};
    const int captured = Streams::Captured;
    const int closed = Streams::Closed;
    const int full = Streams::Full;
    const QByteArray badDescriptor = "natterly-cli: write error: Bad file descriptor\n";
    const QByteArray noSpace = "natterly-cli: write error: No space left on device\n";
    QTest::newRow("walk, all open") << walk << captured << captured << captured << 0
                                    << QByteArray("abcabcab") << QByteArray();
    QTest::newRow("walk, output closed")
            << QStringList{"-n", "2", "-c", "8", text} << captured << closed << captured << 1
            << QByteArray() << badDescriptor;
    QTest::newRow("walk of 10, output closed")
            << QStringList{"-c", "10", text} << captured << closed << captured << 1 << QByteArray()
            << badDescriptor;
    QTest::newRow("walk of 10, output full") << QStringList{"-c", "10", text} << captured << full
                                             << captured << 1 << QByteArray() << noSpace;
    QTest::newRow("standard input closed")
            << QStringList() << closed << captured << captured << 1 << QByteArray()
            << QByteArray("natterly-cli: standard input: Bad file descriptor\n");
    // The file before "-" is readable, yet one failing input fails the run, with nothing written
    // to output.
    QTest::newRow("\"-\", standard input closed")
            << QStringList{text, "-"} << closed << captured << captured << 1 << QByteArray()
            << QByteArray("natterly-cli: standard input: Bad file descriptor\n");
    // What is not read or written may be closed.
    QTest::newRow("walk, input closed") << walk << closed << captured << captured << 0
                                        << QByteArray("abcabcab") << QByteArray();
    QTest::newRow("walk, errors closed") << walk << captured << captured << closed << 0
                                         << QByteArray("abcabcab") << QByteArray();
    QTest::newRow("help, output full") << QStringList{"--help"} << captured << full << captured << 1
                                       << QByteArray() << noSpace;
    QTest::newRow("version, output full") << QStringList{"--version"} << captured << full
                                          << captured << 1 << QByteArray() << noSpace;
    QTest::newRow("help, output closed") << QStringList{"--help"} << captured << closed << captured
                                         << 1 << QByteArray() << badDescriptor;
    QTest::newRow("version, output closed") << QStringList{"--version"} << captured << closed
                                            << captured << 1 << QByteArray() << badDescriptor;
    // With errors closed as well there is nowhere for a message to go, so the status of 1 is all
    // that tells of the failure.
    QTest::newRow("version, all closed") << QStringList{"--version"} << closed << closed << closed
                                         << 1 << QByteArray() << QByteArray();
}

void TestCliStreams::standardStreams()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    Streams streams;
    streams.input = Streams::Kind(input);
    streams.output = Streams::Kind(output);
    streams.error = Streams::Kind(error);
    Spawned spawned(m_dir, arguments, streams);
    // Told apart from a bad end: wait() also gives an unfinished result for a program that never
    // started.
    QVERIFY(spawned.spawned());
    const Finished finished = spawned.wait();
    QVERIFY(finished.finished);
    QVERIFY(!finished.signaled);
    QCOMPARE(finished.status, status);
    QCOMPARE(finished.out, out);
    QCOMPARE(finished.err, err);
}

void TestCliStreams::progressOnTerminalOnly_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("errors to a terminal") << true;
    QTest::newRow("errors to a file") << false;
}

// With no delay, even a short build shows its progress line, where
// standard error is a terminal, and erases it; standard output is the same.
void TestCliStreams::progressOnTerminalOnly()
{
    QFETCH(bool, terminal);

    Streams streams;
    int terminalSide = -1;
    if (terminal) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test. The
        // other side can be opened only after grantpt() and unlockpt() have succeeded.
        terminalSide = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(terminalSide >= 0);
        QVERIFY(grantpt(terminalSide) == 0 && unlockpt(terminalSide) == 0);
        streams.error = Streams::Given;
        streams.givenError = open(ptsname(terminalSide), O_RDWR | O_NOCTTY);
        QVERIFY(streams.givenError >= 0);
    }
    // Set before the child is made, since the constructor passes on the environment as it is then,
    // and unset straight after so that later tests run with the usual delay.
    qputenv("NATTERLY_PROGRESS_DELAY_MS", "0");
    const QString text = writeFile(m_dir, QStringLiteral("cycle.txt"), cycleText);
    Spawned spawned(m_dir, {"-n", "1", "-c", "8", text}, streams);
    qunsetenv("NATTERLY_PROGRESS_DELAY_MS");
    // The child has its own duplicate by now. If the test kept this one open, the terminal's side
    // would never be fully closed and the reading loop below would block instead of ending with an
    // error.
    if (terminal)
        close(streams.givenError);
    QVERIFY(spawned.spawned());
    const Finished finished = spawned.wait();
    QByteArray shown;
    if (terminal) {
        // Once the child is gone, its side is closed: what it wrote, then EIO.
        char buffer[4096];
        for (ssize_t got; (got = read(terminalSide, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, int(got));
        close(terminalSide);
    }
    QVERIFY(finished.finished);
    QCOMPARE(finished.status, 0);
    QCOMPARE(finished.out, QByteArray("abcabcab"));
    if (!terminal) {
        QCOMPARE(finished.err, QByteArray());
        return;
    }
    // A carriage return to the start of the line, then the terminal sequence that clears from
    // there to its end.
    const QByteArray erase = "\r\033[K";
    // The progress line must begin and end with an erase and hold no newline, so nothing of it
    // stays on the screen. On failure the bytes are printed percent-encoded, as raw control
    // sequences would act on the terminal that shows the log.
    QVERIFY2(shown.startsWith(erase + "Counting 8 characters \u2026 ") && shown.endsWith(erase)
                     && !shown.contains('\n'),
             shown.toPercentEncoding().constData());
}

void TestCliStreams::fileCutShortWhileRead()
{
    // Two-byte characters, so that a cut falls inside one or splits a
    // sequence from the piece before.
    const qint64 size = qint64(128) << 20;
    QByteArray text;
    text.reserve(int(size));
    while (text.size() < size)
        text += "\xc3\xa9";
    const QString path = writeFile(m_dir, QStringLiteral("cut.txt"), text);
    QVERIFY(!path.isEmpty());
    // Only the file is needed from here on, so the 128 MiB are given back before the program runs.
    text.clear();
    const QByteArray encoded = QFile::encodeName(path);
    // Standard input shares the test's offset: it shows how far the
    // program has read.
    const int descriptor = open(encoded.constData(), O_RDONLY);
    QVERIFY(descriptor >= 0);
    Streams streams;
    streams.input = Streams::Given;
    streams.givenInput = descriptor;
    Spawned spawned(m_dir, {"-c", "10"}, streams);
    QVERIFY(spawned.spawned());

    // Stopped part way, the file loses what follows the byte in reading,
    // or the sequence the program holds, and the program goes on.
    off_t at = 0;
    bool cut = false;
    QElapsedTimer timer;
    timer.start();
    // Watches the shared offset without sleeping, because a pause could let the reading run to its
    // end unseen. Once the offset has moved there is a single attempt, and the time limit ends the
    // watch if it never moves.
    while (!cut && timer.elapsed() < 120000) {
        if (lseek(descriptor, 0, SEEK_CUR) == 0)
            continue;
        kill(spawned.child(), SIGSTOP);
        int status = 0;
        // kill() returns before the child has really stopped. WUNTRACED makes waitpid() report the
        // stop, and only after that does the offset stand still. A child that has already ended is
        // not reported as stopped, and the loop is left with cut still false.
        if (waitpid(spawned.child(), &status, WUNTRACED) != spawned.child() || !WIFSTOPPED(status))
            break;
        at = lseek(descriptor, 0, SEEK_CUR);
        // Either way the file ends after the first byte of a character. Read up to 65536, it is
        // cut to 65537: the next character keeps one byte of two. Read up to 65537, it is cut
        // right there: the program already holds the first byte and the second is gone. An offset
        // at the full size leaves nothing to cut.
        cut = at < size && truncate(encoded.constData(), at % 2 == 0 ? at + 1 : at) == 0;
        // Sent even when the cut failed, since a child left stopped would keep wait() from
        // returning.
        kill(spawned.child(), SIGCONT);
        break;
    }
    const Finished finished = spawned.wait();
    close(descriptor);
    QVERIFY2(cut, qPrintable(QStringLiteral("not cut: read %1 bytes").arg(qint64(at))));
    QVERIFY(finished.finished);
    QCOMPARE(finished.err,
             QByteArray("natterly-cli: standard input: the file changed while it was read\n"));
    QCOMPARE(finished.status, 1);
    QCOMPARE(finished.out, QByteArray());
}

void TestCliStreams::messages_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("message");

    // Writes the file while the table is being built and returns its path, so a row can name its
    // argument and create it in one expression.
    const auto file = [this](const char *name, const QByteArray &bytes) {
        return writeFile(m_dir, QString::fromLatin1(name), bytes);
    };
    const QString empty = file("empty.txt", {});
    const QString utf16 = "the text is UTF-16, not UTF-8; convert it with iconv -f UTF-16 -t UTF-8";
    QTest::newRow("empty file") << QStringList{empty} << QByteArray()
                                << empty.toUtf8() + ": the input is empty";
    QTest::newRow("empty standard input")
            << QStringList() << QByteArray() << QByteArray("standard input: the input is empty");
    // The three bytes are the UTF-8 byte order mark, which does not count as text.
    QTest::newRow("a mark and nothing more")
            << QStringList{file("mark.txt", "\xef\xbb\xbf")} << QByteArray()
            << m_dir.filePath("mark.txt").toUtf8() + ": the input is empty";
    QTest::newRow("two empty inputs") << QStringList{empty, "-"} << QByteArray()
                                      << empty.toUtf8() + ", standard input: the inputs are empty";
    // The length is given because the text holds zero bytes: taken as a plain C string it would
    // end at the first one, after "h".
    QTest::newRow("UTF-16, little-endian")
            << QStringList{file("le.txt", QByteArray("\xff\xfeh\0i\0", 6))} << QByteArray()
            << m_dir.filePath("le.txt").toUtf8() + ": " + utf16.toUtf8();
    QTest::newRow("UTF-16, big-endian")
            << QStringList{file("be.txt", QByteArray("\xfe\xff\0h\0i", 6))} << QByteArray()
            << m_dir.filePath("be.txt").toUtf8() + ": " + utf16.toUtf8();
    // Two bytes of mark without text are reported as UTF-16 and not as empty, unlike the UTF-8
    // mark above.
    QTest::newRow("UTF-16 mark alone")
            << QStringList{file("mark16.txt", "\xff\xfe")} << QByteArray()
            << m_dir.filePath("mark16.txt").toUtf8() + ": " + utf16.toUtf8();
    QTest::newRow("UTF-16 on standard input")
            << QStringList() << QByteArray("\xfe\xff\0a", 4) << "standard input: " + utf16.toUtf8();
    // After a UTF-8 mark it is broken UTF-8, with its offset.
    QTest::newRow("UTF-16 mark after a UTF-8 one")
            << QStringList{file("marks.txt", "\xef\xbb\xbf\xff\xfe")} << QByteArray()
            << m_dir.filePath("marks.txt").toUtf8() + ": not UTF-8 at byte offset 3";
    // The pieces of the reading do not show: wherever they end, inside a
    // sequence of two, three or four bytes (after one byte, so that no
    // piece's length is a multiple of theirs), the offset counts the file.
    for (const char *character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
        const QByteArray one(character);
        const QByteArray name = "long" + QByteArray::number(one.size()) + ".txt";
        // 1200000 divides evenly by 2, 3 and 4, so the repeated part has that same length for each
        // character. With the "a" before it, the bad byte stands at offset 1200001 in all three
        // files.
        QTest::newRow(name.constData()) << QStringList{file(
                name.constData(), "a" + one.repeated(1200000 / one.size()) + "\xff")}
                                        << QByteArray()
                                        << m_dir.filePath(QString::fromLatin1(name)).toUtf8()
                        + ": not UTF-8 at byte offset 1200001";
    }
    // From 4 MB on, the workers decode pieces of 4 MB in parts: the same
    // offsets, wherever the pieces and the parts end (a byte after the
    // bad one, so that the last piece does not hold it back).
    for (const char *character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
        const QByteArray one(character);
        const QByteArray name = "longer" + QByteArray::number(one.size()) + ".txt";
        // The literal is split because "\xffb" would be read as one hexadecimal escape. 9000000
        // also divides by 2, 3 and 4, which puts the bad byte at 9000001, past the first two
        // pieces.
        QTest::newRow(name.constData()) << QStringList{file(name.constData(),
                                                            "a" + one.repeated(9000000 / one.size())
                                                                    + "\xff"
                                                                      "b")}
                                        << QByteArray()
                                        << m_dir.filePath(QString::fromLatin1(name)).toUtf8()
                        + ": not UTF-8 at byte offset 9000001";
    }
    // One byte and 1000000 characters of two bytes put the first bad byte at 2000001. The second
    // comes 3000001 bytes later, at 5000002; the smaller offset must be reported, whichever is
    // found first.
    QTest::newRow("the first of two, on the workers")
            << QStringList{file("twice.txt",
                                "a" + QByteArray("\xc3\xa9").repeated(1000000) + "\xff"
                                        + QByteArray("\xe2\x82\xac").repeated(1000000) + "\xc0")}
            << QByteArray()
            << m_dir.filePath("twice.txt").toUtf8() + ": not UTF-8 at byte offset 2000001";
}

void TestCliStreams::messages()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, message);

    QProcess process;
    process.start(QStringLiteral(NATTERLY_CLI), arguments);
    QVERIFY(process.waitForStarted());
    process.write(input);
    // Closing after the write marks the end of the input. For rows with no input this makes
    // standard input empty, which the "-" row depends on.
    process.closeWriteChannel();
    const Finished finished = finishedProcess(process);
    QVERIFY(finished.finished);
    // The table holds only the middle of the line; the program's name and the newline are added
    // here, and the whole of the errors must match.
    QCOMPARE(finished.err, "natterly-cli: " + message + "\n");
    QCOMPARE(finished.status, 1);
    QCOMPARE(finished.out, QByteArray());
}

QTEST_GUILESS_MAIN(TestCliStreams)
#include "tst_clistreams.moc"
