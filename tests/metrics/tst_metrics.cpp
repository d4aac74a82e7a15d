// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The metrics for Prometheus: the Listen setting, the exposition text (exact
// integers, escaping, accepted by promtool) and the server over a real
// loopback socket, with a real traffic service feeding it.

#include "MetricsServer.h"

#include "../tools/ScriptedPrompt.h"
#include "../tools/TrafficRig.h"
#include "Clock.h"
#include "Error.h"
#include "ErrorBoundary.h"
#include "ErrorLog.h"
#include "FakeCounterSource.h"
#include "IniFile.h"
#include "TrafficService.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

using namespace ft;
using namespace Qt::StringLiterals;

namespace {

// One raw request over a fresh connection; the whole answer (the server
// closes after it, or the wait ends).
QByteArray exchange(quint16 port, const QByteArray& request, int waitMs = 3000)
{
    // The waitFor calls below block this thread without running its event loop, so an answer can
    // come only from a server that does not depend on this thread's loop.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(waitMs)) {
        // This text does not begin with "HTTP/1.", so status() turns it into -1. It is not empty
        // either, so a check that accepts an empty answer as a refusal still fails when no
        // connection was made.
        return "no connection";
    }
    socket.write(request);
    socket.waitForBytesWritten(waitMs);
    QByteArray answer;
    // waitMs limits each wait, not the whole exchange: an answer that arrives in pieces starts the
    // wait anew with each piece. The loop ends when the server closes or when one wait passes
    // without data.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(waitMs)) {
        answer += socket.readAll();
    }
    // Bytes that came in together with the close are still buffered when the state is no longer
    // connected, and the loop has not read them.
    answer += socket.readAll();
    return answer;
}

// "Connection: close" matters to exchange(), which reads until the server closes: on a connection
// kept alive it would sit out its full wait after the answer.
QByteArray request(const char* method, const char* path)
{
    return QByteArray(method) + ' ' + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
}

// The three digits start at index 9, after the nine characters of "HTTP/1.1 ". An empty answer, or
// one that is not HTTP/1.x, gives -1, which tests use for a connection closed without a reply.
int status(const QByteArray& answer)
{
    // "HTTP/1.1 200 OK"
    return answer.startsWith("HTTP/1.") ? answer.mid(9, 3).toInt() : -1;
}

// Without the blank line that ends the header the result is empty, the same as for an answer with
// no body, so a check for an empty body needs a status check beside it.
QByteArray body(const QByteArray& answer)
{
    const qsizetype at = answer.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : answer.mid(at + 4);
}

// Port 0 lets the system choose a free port, which server.port() then tells, so tests do not
// collide with each other or with a running service. The settings text refuses port 0, so the
// address is built directly here.
ListenAddress anyLoopbackPort()
{
    return ListenAddress{false, {127, 0, 0, 1}, 0};
}

// A view as one update publishes it.
std::shared_ptr<const TrafficView> sampleView()
{
    // Filled while still mutable and returned as a pointer to const. exposition() checks these
    // exact numbers in the rendered text, so a change here needs the same change there.
    auto view = std::make_shared<TrafficView>();
    view->history.DateToday = QDateTime(QDate(2026, 5, 20), QTime(0, 0), Qt::UTC);
    view->history.RecvToday = 123456789;
    view->history.SentToday = 0;
    view->history.RecvMonth = 9007199254740992.0; // 2^53, the last exact whole double
    view->history.SentMonth = 1e15 + 1;           // the settings file writes this in exponent form
    view->history.RecvLast = 42;
    view->history.SentLast = 7;
    // In UTC, so that the timestamp does not depend on the machine's zone: 1735787045 seconds,
    // which is 1735776000 for the midnight of that day plus 11045 for 03:04:05.
    view->history.DateTotal = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    view->history.RecvTotal = 5000000000;
    // 2^32, the first value that no longer fits 32 bits.
    view->history.SentTotal = 4294967296;
    // In units of 1024 bytes per second: exposition() expects 12 * 1024 = 12288.
    view->speed.downSample = 12;
    view->speed.upSample = 0;
    view->number = 77;
    return view;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds listenSetting() from
// the rows of listenSetting_data(). The tests share no server or view, since each builds what it
// needs. One effect does outlast its test: slowClientsCannotLockScrapesOut() changes the open file
// limit of the whole process.
class TestMetrics : public QObject
{
    Q_OBJECT

private slots:
    void listenSetting_data();
    void listenSetting();
    void exposition();
    void acceptedByPromtool();
    void serving();
    void hostileRequestsLeaveServing();
    void slowClientsCannotLockScrapesOut();
    void followsTheService();
    void startReportsOnceAndGoesOn();
};

void TestMetrics::listenSetting_data()
{
    QTest::addColumn<QString>("value");
    // What text() gives for the parsed address. It is empty both for "off" and for a refused
    // value; the error column tells the two apart.
    QTest::addColumn<QString>("address"); // empty: off
    QTest::addColumn<bool>("error");

    QTest::newRow("absent or empty: off, silently") << u""_s << u""_s << false;
    QTest::newRow("blanks: off, silently") << u"   "_s << u""_s << false;
    // A bare number must not open the service to the network, so it gets the loopback address;
    // listening on all addresses takes an explicit 0.0.0.0.
    QTest::newRow("port alone: loopback") << u"9477"_s << u"127.0.0.1:9477"_s << false;
    QTest::newRow("loopback address") << u"127.0.0.1:9477"_s << u"127.0.0.1:9477"_s << false;
    QTest::newRow("localhost is loopback") << u"localhost:9100"_s << u"127.0.0.1:9100"_s << false;
    QTest::newRow("every address when named") << u"0.0.0.0:9477"_s << u"0.0.0.0:9477"_s << false;
    QTest::newRow("link-local LAN address") << u"169.254.10.2:9477"_s << u"169.254.10.2:9477"_s << false;
    QTest::newRow("IPv6 loopback") << u"[::1]:9477"_s << u"[::1]:9477"_s << false;
    QTest::newRow("surrounding blanks") << u" 127.0.0.1:9477 "_s << u"127.0.0.1:9477"_s << false;
    QTest::newRow("no port") << u"127.0.0.1"_s << u""_s << true;
    QTest::newRow("port 0") << u"127.0.0.1:0"_s << u""_s << true;
    // One more than 65535, the largest 16-bit port; cut down to 16 bits it would become port 0.
    QTest::newRow("port too high") << u"127.0.0.1:65536"_s << u""_s << true;
    // "::1:9477" is itself a valid IPv6 address, so without brackets the port cannot be told from
    // the last group.
    QTest::newRow("IPv6 without brackets") << u"::1:9477"_s << u""_s << true;
    QTest::newRow("IPv4 in brackets") << u"[127.0.0.1]:9477"_s << u""_s << true;
    QTest::newRow("a name to look up") << u"example.invalid:9477"_s << u""_s << true;
    QTest::newRow("scoped IPv6") << u"[fe80::1%eth0]:9477"_s << u""_s << true;
    QTest::newRow("trailing words") << u"127.0.0.1:9477 please"_s << u""_s << true;
    QTest::newRow("words") << u"on"_s << u""_s << true;
}

void TestMetrics::listenSetting()
{
    QFETCH(QString, value);
    QFETCH(QString, address);
    QFETCH(bool, error);

    QString why;
    const std::optional<ListenAddress> parsed = parseListenAddress(value, &why);
    // No address is expected both when the setting is off and when it is wrong, so this comparison
    // alone cannot tell a silent "off" from an error; the check of the reason below does.
    QCOMPARE(parsed ? parsed->text() : QString(), address);
    QCOMPARE(!why.isEmpty(), error);
    if (error) {
        // The reason has to quote the value as the user wrote it, apart from surrounding blanks,
        // and say what follows from the mistake.
        QVERIFY2(why.contains(value.trimmed()) && why.contains(u"stay off"_s), qPrintable(why));
    }
}

void TestMetrics::exposition()
{
    PlanStatus plan;
    plan.periodStart = QDate(2026, 5, 1);
    plan.periodEnd = QDate(2026, 5, 31);
    plan.usedBytes = 10'000'000'000;
    plan.allowance = 50'000'000'000;
    plan.projectedBytes = 18'000'000'000;
    // The fields are given by position: view, devices, plan, applications, networks. The first
    // device count is 2^64 - 1, which would come out as 18446744073709551616 had it passed through
    // a double. The second name holds a quote, a backslash followed by the letter n (not a line
    // feed) and a non-ASCII letter, so the quote and the backslash must be escaped and the letter
    // written as UTF-8.
    MetricsSnapshot snapshot{sampleView(),
                             std::make_shared<const std::vector<DeviceBytes>>(std::vector<DeviceBytes>{
                                 {u"eth0"_s, 18446744073709551615ULL, 5}, {u"od\"d\\n\u00e9"_s, 1, 2}}),
                             plan, nullptr, nullptr};
    const QByteArray text = renderMetrics(snapshot, u"1.2.3"_s);
    const QList<QByteArray> lines = text.split('\n');
    // Compares whole lines. A search in the text would also accept a longer number, such as 50
    // where 5 is expected.
    const auto has = [&](const char* line) {
        return lines.contains(QByteArray(line));
    };

    QVERIFY(has("flowtally_receive_bytes_total{device=\"eth0\"} 18446744073709551615"));
    QVERIFY(has("flowtally_transmit_bytes_total{device=\"eth0\"} 5"));
    QVERIFY(has("flowtally_receive_bytes_total{device=\"od\\\"d\\\\n\xc3\xa9\"} 1"));
    QVERIFY(has("flowtally_period_bytes{period=\"today\",direction=\"receive\"} 123456789"));
    QVERIFY(has("flowtally_period_bytes{period=\"today\",direction=\"transmit\"} 0"));
    // 2^53 written out digit by digit, although the period values are held as doubles.
    QVERIFY(has("flowtally_period_bytes{period=\"month\",direction=\"receive\"} 9007199254740992"));
    // 1e15 + 1: the final 1 is lost if the value is printed with too few digits.
    QVERIFY(has("flowtally_period_bytes{period=\"month\",direction=\"transmit\"} 1000000000000001"));
    QVERIFY(has("flowtally_period_bytes{period=\"last\",direction=\"transmit\"} 7"));
    QVERIFY(has("flowtally_period_bytes{period=\"total\",direction=\"receive\"} 5000000000"));
    QVERIFY(has("flowtally_period_bytes{period=\"total\",direction=\"transmit\"} 4294967296"));
    QVERIFY(has("flowtally_period_start_timestamp_seconds{period=\"total\"} 1735787045"));
    QVERIFY(has("flowtally_speed_bytes_per_second{direction=\"receive\"} 12288"));
    QVERIFY(has("flowtally_updates_total 77"));
    QVERIFY(has("flowtally_plan_used_bytes 10000000000"));
    QVERIFY(has("flowtally_plan_allowance_bytes 50000000000"));
    QVERIFY(has("flowtally_plan_projected_bytes 18000000000"));
    QVERIFY(has("flowtally_build_info{version=\"1.2.3\"} 1"));
    // The period runs from its first day's midnight to the midnight after
    // its last day, local time.
    const QByteArray start = QByteArray::number(QDate(2026, 5, 1).startOfDay().toSecsSinceEpoch());
    // The plan's last day is May 31 and counts in full, so the end is the midnight that begins
    // June 1.
    const QByteArray end = QByteArray::number(QDate(2026, 6, 1).startOfDay().toSecsSinceEpoch());
    QVERIFY(lines.contains("flowtally_plan_period_start_timestamp_seconds " + start));
    QVERIFY(lines.contains("flowtally_plan_period_end_timestamp_seconds " + end));
    QVERIFY2(!text.contains("e+") && !text.contains("E+"), "a value in exponent form");
    // The text format requires a line feed after the last line too.
    QVERIFY(text.endsWith('\n'));

    // Applications only while they are recorded; a key's quote, backslash
    // and line feed escaped.
    QVERIFY(!text.contains("flowtally_application_"));
    // The text checked so far was rendered with a null applications pointer. The second key holds
    // a real line feed, which has to become a backslash and an n: left as it is, it would split
    // the sample into two lines.
    snapshot.applications = std::make_shared<const std::vector<AppBytes>>(std::vector<AppBytes>{
        {u"org.example.Up"_s, 300, 2000}, {u"unit:a\"b\\c\nd"_s, 1, 0}, {u"*other"_s, 9, 8}});
    const QList<QByteArray> withApps = renderMetrics(snapshot, u"1"_s).split('\n');
    QVERIFY(withApps.contains("flowtally_application_received_bytes_total{app=\"org.example.Up\"} 300"));
    QVERIFY(withApps.contains("flowtally_application_sent_bytes_total{app=\"org.example.Up\"} 2000"));
    QVERIFY(withApps.contains("flowtally_application_received_bytes_total{app=\"unit:a\\\"b\\\\c\\nd\"} 1"));
    QVERIFY(withApps.contains("flowtally_application_sent_bytes_total{app=\"*other\"} 8"));
    // Taken out again, so that the renderings below differ from the first one in a single respect
    // each.
    snapshot.applications.reset();

    // Networks only when the settings ask for their names to be served.
    QVERIFY(!text.contains("flowtally_network_"));
    snapshot.networks = std::make_shared<const std::vector<NetworkBytes>>(
        std::vector<NetworkBytes>{{u"Home \"5G\""_s, 70, 80}, {u"unknown"_s, 1, 2}});
    const QList<QByteArray> withNetworks = renderMetrics(snapshot, u"1"_s).split('\n');
    QVERIFY(withNetworks.contains("flowtally_network_received_bytes_total{network=\"Home \\\"5G\\\"\"} 70"));
    QVERIFY(withNetworks.contains("flowtally_network_sent_bytes_total{network=\"unknown\"} 2"));
    snapshot.networks.reset();

    // A plan without an allowance shows no allowance; no plan, no plan metrics.
    snapshot.plan->allowance.reset();
    // The allowance is optional within the plan: without it just that metric goes, and the plan's
    // used bytes stay.
    QVERIFY(!renderMetrics(snapshot, u"1"_s).contains("flowtally_plan_allowance_bytes"));
    QVERIFY(renderMetrics(snapshot, u"1"_s).contains("flowtally_plan_used_bytes"));
    snapshot.plan.reset();
    QVERIFY(!renderMetrics(snapshot, u"1"_s).contains("flowtally_plan_"));
}

void TestMetrics::acceptedByPromtool()
{
    const QString promtool = QStandardPaths::findExecutable(u"promtool"_s);
    // The tool is optional on a build machine, so its absence skips the test instead of failing
    // it.
    if (promtool.isEmpty()) {
        QSKIP("promtool is not installed (Debian package prometheus)");
    }
    PlanStatus plan;
    plan.periodStart = QDate(2026, 5, 1);
    plan.periodEnd = QDate(2026, 5, 31);
    plan.allowance = 1;
    // With everything, and with nothing counted yet.
    const QList<MetricsSnapshot> cases{
        {sampleView(),
         std::make_shared<const std::vector<DeviceBytes>>(
             std::vector<DeviceBytes>{{u"lo"_s, 1, 2}, {u"we\"ird\\"_s, 3, 4}}),
         plan,
         std::make_shared<const std::vector<AppBytes>>(
             std::vector<AppBytes>{{u"org.example.Up"_s, 1, 2}, {u"*other"_s, 3, 4}}),
         std::make_shared<const std::vector<NetworkBytes>>(
             std::vector<NetworkBytes>{{u"Home"_s, 5, 6}, {u"Gateway 5e:a9:0f:dc:60:6a"_s, 7, 8}})},
        {std::make_shared<const TrafficView>(), nullptr, std::nullopt, nullptr, nullptr},
    };
    // One promtool process for each snapshot, since it reads one exposition up to the end of its
    // input.
    for (const MetricsSnapshot& snapshot : cases) {
        QProcess check;
        check.start(promtool, {u"check"_s, u"metrics"_s});
        QVERIFY(check.waitForStarted());
        check.write(renderMetrics(snapshot, u"1.0.0"_s));
        // promtool reads its input to the end before it judges. Without this close it would keep
        // waiting and the test would run into the timeout below.
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(20000));
        const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
        // The exit code means something only after a normal exit, so both are checked. What
        // promtool printed becomes the failure message.
        QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, said.constData());
    }
}

// GET and HEAD of /metrics answer the exposition; other paths are 404, other
// methods 405; a port in use is a failure in the system's words.
void TestMetrics::serving()
{
    MetricsServer server(u"1.0.0"_s);
    server.setView(sampleView());
    server.listen(anyLoopbackPort());
    // The port chosen by the system; 0 would mean that the server is not listening.
    QVERIFY(server.port() != 0);

    const QByteArray get = exchange(server.port(), request("GET", "/metrics"));
    QCOMPARE(status(get), 200);
    QVERIFY(get.contains("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    // Comparing with a second rendering works because the view set above does not change between
    // the two.
    QCOMPARE(body(get), server.render());

    const QByteArray head = exchange(server.port(), request("HEAD", "/metrics"));
    QCOMPARE(status(head), 200);
    QVERIFY(body(head).isEmpty());

    // A query string does not change which path is asked for, whereas the trailing slash two lines
    // below makes it another path.
    QCOMPARE(status(exchange(server.port(), request("GET", "/metrics?x=1"))), 200);
    QCOMPARE(status(exchange(server.port(), request("GET", "/"))), 404);
    QCOMPARE(status(exchange(server.port(), request("GET", "/metrics/"))), 404);
    // The four bytes of the body match Content-Length, so the request is complete and well formed,
    // and the method is the sole reason to refuse it.
    const QByteArray post =
        exchange(server.port(), "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n"
                                "Connection: close\r\n\r\nabcd");
    QCOMPARE(status(post), 405);
    QVERIFY(post.contains("Allow: GET, HEAD\r\n"));
    QCOMPARE(status(exchange(server.port(), request("DELETE", "/metrics"))), 405);

    MetricsServer second(u"1.0.0"_s);
    try {
        // The port the first server holds at this moment, so the bind has to fail.
        second.listen(ListenAddress{false, {127, 0, 0, 1}, server.port()});
        QFAIL("a second server listened on a port in use");
    } catch (const Failure& failure) {
        // The failure carries the system's errno as its number, and its description names the
        // address and port, so that a user can see which setting is in conflict.
        QCOMPARE(failure.number(), EADDRINUSE);
        QVERIFY2(failure.description().contains(u"127.0.0.1:"_s + QString::number(server.port())),
                 qPrintable(failure.description()));
    }
    // An address that is not this machine's.
    QVERIFY_THROWS_EXCEPTION(Failure, second.listen(ListenAddress{false, {169, 254, 77, 77}, 0}));
    // After two failed attempts the server must not report a port as if it were listening.
    QCOMPARE(second.port(), quint16(0));
}

// Oversized and malformed requests are refused without taking the server
// down; other clients are served meanwhile.
void TestMetrics::hostileRequestsLeaveServing()
{
    MetricsServer server(u"1.0.0"_s);
    server.setView(sampleView());
    server.listen(anyLoopbackPort());

    // A request line of one MiB with an otherwise valid form, so that its length is what gets it
    // refused.
    const QByteArray longLine = "GET /" + QByteArray(1024 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray refused = exchange(server.port(), longLine);
    // Either an error status or a close without an answer will do. The "no connection" text of
    // exchange() satisfies neither and fails.
    QVERIFY2(status(refused) >= 400 || refused.isEmpty(), refused.left(200).constData());
    // A fresh connection after the refusal shows that the server still serves.
    QCOMPARE(status(exchange(server.port(), request("GET", "/metrics"))), 200);

    const QByteArray hugeHeader =
        "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(200 * 1024, 'b') + "\r\n\r\n";
    // The same with a short request line and a single header field of 200 KiB, which meets the
    // limit on headers instead.
    const QByteArray tooBig = exchange(server.port(), hugeHeader);
    QVERIFY2(status(tooBig) >= 400 || tooBig.isEmpty(), tooBig.left(200).constData());

    // Malformed requests: an answer the library chose, or the connection
    // closed without one (-1).
    const QList<std::pair<QByteArray, int>> malformed{
        {"NONSENSE\r\n\r\n", -1},
        {"GET /metrics\r\n\r\n", 400},
        {"GET /metrics HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n", 400},
        {"GET /metrics HTTP/7.0\r\nHost: x\r\n\r\n", 505},
    };
    // An expected -1 stands for a connection closed without an HTTP answer. exchange() also leads
    // to -1 when it cannot connect at all, which is why a normal scrape follows the loop.
    for (const auto& [bad, expected] : malformed) {
        const QByteArray answer = exchange(server.port(), bad);
        // Percent encoding keeps the line breaks of the bad request visible on one line of the
        // failure message.
        QVERIFY2(status(answer) == expected,
                 (bad.toPercentEncoding() + " -> " + answer.left(40)).constData());
    }
    QCOMPARE(status(exchange(server.port(), request("GET", "/metrics"))), 200);
}

// Many clients that open connections and drip their requests a byte at a
// time, more of them than the server keeps open, reconnecting whenever they
// are closed: throughout, and past the time a request may take, a scrape
// from a new client is answered at once.
void TestMetrics::slowClientsCannotLockScrapesOut()
{
    // 600 clients here and up to 512 connections in the server, in one process.
    rlimit files{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // A process may raise its soft limit up to the hard limit without privileges, so the hard
    // limit is the ceiling here, and 4096 is enough for the test.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &files), 0);
    // 600 clients and 512 server connections make 1112 descriptors; 1400 leaves 288 for the
    // scrapes, the libraries and the test itself. With a lower limit the test would fail for want
    // of descriptors and say nothing about the server.
    QVERIFY(files.rlim_cur >= 1400);

    MetricsServer server(u"1.0.0"_s);
    server.setView(sampleView());
    server.listen(anyLoopbackPort());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto connectOne = [&to] {
        // Non-blocking, so that connect returns at once, normally with the connection still in
        // progress, and 600 of them do not hold up the loop. Its result is not looked at here: a
        // connection that failed shows up at a later send.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return fd;
    };
    std::vector<int> slow(600);
    for (int& fd : slow)
        fd = connectOne();
    // The text holds no blank line, so the header is never finished, however often the text is
    // repeated. The server sees requests that keep arriving but never become complete.
    const QByteArray drip =
        "GET /metrics HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

    QElapsedTimer run;
    run.start();
    int scrapes = 0;
    qint64 slowest = 0;
    qsizetype at = 0;
    while (run.elapsed() < 13'000) {
        // One more byte from every slow client; a closed one comes back.
        const char byte = drip.at(at++ % drip.size());
        for (int& fd : slow) {
            // EAGAIN and ENOTCONN mean a full buffer or a connection still being made, and the
            // socket is kept; other errors mean that the server has closed it. MSG_NOSIGNAL turns
            // a send to a closed connection into an error instead of a SIGPIPE that would end the
            // test program.
            if (::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
                errno != ENOTCONN) {
                ::close(fd);
                // Reconnecting at once keeps up the pressure: each place the server frees by
                // closing a slow client is asked for again.
                fd = connectOne();
            }
        }
        QElapsedTimer scrape;
        scrape.start();
        const QByteArray answer = exchange(server.port(), request("GET", "/metrics"), 2000);
        // Measured around the whole exchange. The 2000 ms given to it limit each single wait, so
        // an answer in pieces could take longer in total; the check after the loop catches that.
        slowest = std::max(slowest, scrape.elapsed());
        QVERIFY2(status(answer) == 200, qPrintable(u"scrape %1 at %2 ms: %3"_s.arg(scrapes)
                                                       .arg(run.elapsed())
                                                       .arg(QString::fromLatin1(answer.left(40)))));
        ++scrapes;
        // Sets the pace of the dripping: 13000 ms at 200 ms or more a round gives about 65 rounds
        // at most, so each slow client sends a few dozen bytes during the run.
        QTest::qWait(200);
    }
    for (const int fd : slow)
        ::close(fd);
    QVERIFY2(slowest < 2000, qPrintable(u"slowest scrape %1 ms"_s.arg(slowest)));
    qInfo("%d scrapes, the slowest in %lld ms", scrapes, static_cast<long long>(slowest));
}

// Fed by a real service over fake counters: the per-interface counters sum
// what each update read on every device, the periods are the service's own.
void TestMetrics::followsTheService()
{
    ft::test::ServiceRig<ManualClock> rig(QDateTime(QDate(2026, 5, 20), QTime(10, 0)));
    rig.history.DateTotal = rig.clock.now();
    // The state is shared with the fake source, so the growth written through this pointer below
    // is what the service reads at its next update.
    const std::shared_ptr<FakeCounterSource::State>& counters = rig.counters;
    counters->links = {FakeCounterSource::link(u"lo"_s, 1, 1000, 1000, 24),
                       FakeCounterSource::link(u"eth0"_s, 2, 5000, 7000)};
    TrafficService& service = rig.makeService();

    MetricsServer server(u"1.0.0"_s);
    // Following starts before the first update, so the server hears of all the updates that the
    // service makes here.
    server.follow(service);
    service.update(); // first reading
    service.update(); // adopts it
    // Ten rounds of 3,000,000,000 bytes give 30,000,000,000 on eth0: each step still fits 32 bits,
    // the sum does not.
    for (int i = 0; i < 10; ++i) {
        counters->links[0].received += 100;
        counters->links[0].sent += 100;
        counters->links[1].received += 3'000'000'000ULL;
        service.update();
    }
    service.update(); // counts the last growth
    // Rendered directly: this server never listens, as the test is about the numbers and not the
    // socket.
    const QList<QByteArray> lines = server.render().split('\n');
    // The growth, 10 * 100, and not the interface's own counter, which stood at 1000 before the
    // first update and is at 2000 now.
    QVERIFY(lines.contains("flowtally_receive_bytes_total{device=\"lo\"} 1000"));
    QVERIFY(lines.contains("flowtally_transmit_bytes_total{device=\"lo\"} 1000"));
    // Without the 5000 bytes that eth0 showed at the start: traffic from before the first reading
    // is not counted.
    QVERIFY(lines.contains("flowtally_receive_bytes_total{device=\"eth0\"} 30000000000"));
    QVERIFY(lines.contains("flowtally_transmit_bytes_total{device=\"eth0\"} 0"));
    // The periods count what the "Counted interfaces" choice counts (by
    // default not loopback); the devices are every device.
    QVERIFY(lines.contains("flowtally_period_bytes{period=\"total\",direction=\"receive\"} 30000000000"));
    QVERIFY(lines.contains("flowtally_period_bytes{period=\"today\",direction=\"transmit\"} 0"));
    QVERIFY(lines.contains("flowtally_updates_total " + QByteArray::number(service.view()->number)));
}

void TestMetrics::startReportsOnceAndGoesOn()
{
    QTemporaryDir dir;
    AppSettings settings;
    settings.SettingsPath = dir.filePath(u"settings.ini"_s);
    TrafficHistory history;
    ManualClock clock(QDateTime(QDate(2026, 5, 20), QTime(10, 0)));
    ScriptedPrompt prompt;
    IniFile ini(settings.SettingsPath);
    ErrorLog log(dir.path(), clock);
    ErrorReporter reporter(log, prompt);
    // Built last, from the objects declared above it, and so destroyed first, while they all still
    // exist.
    TrafficService service({settings, history, ini, clock, reporter, std::make_unique<FakeCounterSource>()});

    QList<Failure> told;
    // Collects the failures instead of showing them. The list is never cleared, so its size grows
    // by exactly one with each refused start below.
    const auto tell = [&told](const Failure& failure) {
        told.append(failure);
    };
    // An empty setting means that the metrics are switched off: nothing is started and nothing is
    // reported.
    QVERIFY(!startMetrics(QString(), service, tell));
    QVERIFY(told.isEmpty());

    QVERIFY(!startMetrics(u"127.0.0.1:port"_s, service, tell));
    QCOMPARE(told.size(), 1);
    // A setting that cannot be read is reported as invalid data, while a refusal by the system, as
    // in the last case, keeps the system's own error number.
    QCOMPARE(told.last().number(), ErrInvalidData);

    // Port 0 is not a port a scrape could be pointed at.
    QVERIFY(!startMetrics(u"127.0.0.1:0"_s, service, tell));
    QCOMPARE(told.size(), 2);
    // Holds a port for the rest of the test, so that a setting of the right form fails only when
    // the server tries to listen.
    MetricsServer holder(u"1"_s);
    holder.listen(anyLoopbackPort());
    const QString inUse = u"127.0.0.1:"_s + QString::number(holder.port());
    QVERIFY(!startMetrics(inUse, service, tell));
    QCOMPARE(told.size(), 3);
    QCOMPARE(told.last().number(), EADDRINUSE);
    // Nothing was asked: the counting never waits on a box.
    QVERIFY(prompt.asked.isEmpty());
}

// Runs with a QCoreApplication, so the test needs no display, while sockets, processes and qWait
// still have the application object they rely on.
QTEST_GUILESS_MAIN(TestMetrics)
#include "tst_metrics.moc"
