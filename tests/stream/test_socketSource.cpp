// The stream's reads of a caster connection once its answer is taken: they
// come from a descriptor of the stream's own, wait in the kernel, and a
// signal that cuts a wait short is no time-out.
#include <QThread>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <memory>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "core/zeqDescriptors.h"
#include "core/zeqWait.h"
#include "stream/zeqSocketSource.h"
#include "support/TestCaster.h"
#include "support/ZeqTestMain.h"

namespace {
void ignoreSignal(int) {}
}  // namespace

class TestSocketSource : public QObject {
  Q_OBJECT
 private slots:
  // After the answer the stream keeps a descriptor of its own, or the
  // socket's when the host has none to spare; either way the bytes come on
  // and a release ends the connection and closes what it held.
  void bytesAfterTheAnswer_data() {
    QTest::addColumn<bool>("descriptorsLeft");
    QTest::newRow("a descriptor to spare") << true;
    QTest::newRow("none to spare") << false;
  }
  void bytesAfterTheAnswer() {
    QFETCH(bool, descriptorsLeft);
    TestCaster caster;
    TestCaster::Script script;
    script.steps << TestCaster::Step{"ICY 200 OK\r\n", 0} << TestCaster::Step{"abc", 300}
                 << TestCaster::Step{"defg", 300};
    caster.setScript("/ABCD0", script);
    zeqWait::sleep(1);  // the thread's wake-up, made once
    const int before = zeqDescriptors::openCount();
    zeqSocketSource source(caster.streamUrl(QStringLiteral("ABCD0")), "", "", "no");
    QVERIFY(source.open(5000, zeqProxy()).connected);
    QVERIFY(source.connection());
    const int withConnection = zeqDescriptors::openCount();
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    std::vector<int> fillers;
    if (!descriptorsLeft) {
      rlimit tight = saved;
      tight.rlim_cur = rlim_t(withConnection + 4);
      QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
      for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    }
    QByteArray buffer;
    QByteArray all;
    for (int i = 0; i < 10 && all.size() < 7; ++i) {
      if (source.read(buffer, 2000) == zeqByteSource::Bytes) all += buffer;
    }
    for (int fd : fillers) ::close(fd);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
    QCOMPARE(all, QByteArray("abcdefg"));
    QCOMPARE(source.connection() != nullptr, !descriptorsLeft);
    QVERIFY(!source.lost());

    source.release();
    QVERIFY(caster.waitForClosed(0));
    QTRY_COMPARE(zeqDescriptors::openCount(), before);
  }

  void signalDuringAWaitIsNoTimeout() {
    // Without SA_RESTART, as a handler of the program's stop signals may
    // meet a stream thread.
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction saved {};
    QVERIFY(::sigaction(SIGUSR1, &action, &saved) == 0);

    TestCaster caster;
    TestCaster::Script script;
    script.steps << TestCaster::Step{"ICY 200 OK\r\nabc", 0} << TestCaster::Step{"defg", 1500};
    caster.setScript("/ABCD0", script);
    const QUrl url = caster.streamUrl(QStringLiteral("ABCD0"));

    std::atomic<pthread_t> reader{};
    std::atomic<bool> waiting{false};
    std::atomic<int> second{-1};
    QByteArray bytes;
    std::unique_ptr<QThread> thread(QThread::create([&] {
      zeqSocketSource source(url, "", "", "no");
      if (!source.open(5000, zeqProxy()).connected) return;
      QByteArray buffer;
      QByteArray all;
      // "abc" may come with the answer or after it.
      while (all.size() < 3 && source.read(buffer, 5000) == zeqByteSource::Bytes) all += buffer;
      if (all != "abc") return;
      reader = pthread_self();
      waiting = true;
      second = source.read(buffer, 5000);
      bytes = buffer;
      source.release();
    }));
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), 5000);
    for (int i = 0; i < 5; ++i) {
      QTest::qWait(100);  // into its wait
      ::pthread_kill(reader.load(), SIGUSR1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 5000);
    ::sigaction(SIGUSR1, &saved, nullptr);
    QCOMPARE(second.load(), int(zeqByteSource::Bytes));
    QCOMPARE(bytes, QByteArray("defg"));
  }
};

ZEQ_TEST_MAIN(TestSocketSource)
#include "test_socketSource.moc"
