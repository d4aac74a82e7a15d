// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The interface collection and the snapshot taker, fed with given tables.

#include "CIpHelper.h"
#include "Error.h"
#include "FakeIfTableSource.h"

#include <QTest>

#include <cstdint>
#include <numeric>

using namespace ft;
using namespace Qt::StringLiterals;

namespace {

// Returns the number carried by the Failure that step throws, or 0 when step returns normally, so
// a call that wrongly succeeds shows as a mismatch with the expected number. Exceptions of other
// types are not caught here and end the running test.
std::int32_t failureNumber(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Failure& failure) {
        return failure.number();
    }
    return 0;
}

// Builds a collection whose records differ only in their name; the other fields keep their
// defaults. Position n holds the n-th name of the list.
std::shared_ptr<CInterfaces> collectionOf(std::initializer_list<QString> names)
{
    auto collection = std::make_shared<CInterfaces>();
    for (const QString& name : names) {
        // A new record is needed on each pass, because Add leaves the pointer it was given null.
        auto record = std::make_shared<CInterface>();
        record->setInterfaceName(name);
        collection->Add(record);
    }
    return collection;
}

} // namespace

// The tests either work on a collection directly or give CIpHelper a fake source, so no network
// interface of the host takes part. Qt Test calls a slot ending in _data first, then runs the slot
// of the same name once for each row it added.
class TestInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void positionsCountFromOneInAddOrder()
    {
        // Item counts from 1, while the range-for loop has no positions at all; both ways of
        // reading have to give the order of the Add calls.
        const auto collection = collectionOf({u"lo"_s, u"eth0"_s, u"wlan0"_s});
        QCOMPARE(collection->Count(), 3);
        QCOMPARE(collection->Item(1)->InterfaceName(), u"lo"_s);
        QCOMPARE(collection->Item(3)->InterfaceName(), u"wlan0"_s);
        QStringList walked;
        for (const auto& record : *collection)
            walked << record->InterfaceName();
        QCOMPARE(walked, QStringList({u"lo"_s, u"eth0"_s, u"wlan0"_s}));
    }

    // With two records the valid positions are 1 and 2, so 0 and 3 are the nearest wrong ones on
    // either side. An empty collection has no valid position, not even 1.
    void invalidPositionsAndKeysFail_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("position");
        QTest::newRow("zero") << 2 << 0;
        QTest::newRow("one past the end") << 2 << 3;
        QTest::newRow("negative") << 2 << -1;
        QTest::newRow("first of an empty collection") << 0 << 1;
    }
    void invalidPositionsAndKeysFail()
    {
        QFETCH(int, rows);
        QFETCH(int, position);
        auto collection = std::make_shared<CInterfaces>();
        for (int i = 0; i < rows; ++i) {
            auto record = std::make_shared<CInterface>();
            collection->Add(record);
        }
        QCOMPARE(failureNumber([&] { collection->Item(position); }), ErrInvalidIndex);
        QCOMPARE(failureNumber([&] { collection->Remove(position); }), ErrInvalidIndex);
        // Neither failed call may have changed the collection; a Remove that dropped a record
        // before it failed would show here.
        QCOMPARE(collection->Count(), rows);
    }

    void textKeysNeverMatch()
    {
        const auto collection = collectionOf({u"eth0"_s});
        // Records carry no key, not even their own name or the text "1".
        QCOMPARE(failureNumber([&] { collection->Item(u"eth0"_s); }), ErrInvalidIndex);
        // The collection has a record at position 1, so this call would succeed if text were
        // converted to a number.
        QCOMPARE(failureNumber([&] { collection->Item(u"1"_s); }), ErrInvalidIndex);
        QCOMPARE(failureNumber([&] { collection->Remove(u"1"_s); }), ErrInvalidIndex);
        QCOMPARE(collection->Count(), 1);
    }

    void addTakesTheCallersRecord()
    {
        CInterfaces collection;
        auto record = std::make_shared<CInterface>();
        // The address is taken before Add, since record is null afterwards. Comparing addresses
        // shows that the collection holds this very object and not a copy of it.
        CInterface* const original = record.get();
        const auto returned = collection.Add(record);
        QCOMPARE(returned.get(), original);
        QVERIFY(!record);
        QCOMPARE(collection.Count(), 1);
        QCOMPARE(collection.Item(1).get(), original);

        // A null pointer is refused with ErrTypeMismatch and not stored, so the count stays at 1.
        std::shared_ptr<CInterface> empty;
        QCOMPARE(failureNumber([&] { collection.Add(empty); }), ErrTypeMismatch);
        QCOMPARE(collection.Count(), 1);
    }

    void removeMovesLaterRecordsUp()
    {
        const auto collection = collectionOf({u"a"_s, u"b"_s, u"c"_s});
        // This pointer shares ownership of the record, which keeps it alive after the collection
        // lets go of it.
        const auto kept = collection->Item(2);
        collection->Remove(2);
        QCOMPARE(collection->Count(), 2);
        // "c" was at position 3 and moves to 2, so positions stay without gaps. Code that removes
        // while counting upwards would skip a record.
        QCOMPARE(collection->Item(2)->InterfaceName(), u"c"_s);
        QCOMPARE(kept->InterfaceName(), u"b"_s); // whoever held it still has it
    }

    // The expected values are the low 32 bits of the sum, read as a signed number. 3000000000 +
    // 2000000000 is 5000000000, and less 4294967296 that leaves 705032704. A lone 3000000000 has
    // its top bit set and reads as 3000000000 - 4294967296 = -1294967296.
    void totalsAreSumsModulo2To32_data()
    {
        QTest::addColumn<QList<quint32>>("received");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("no rows") << QList<quint32>{} << 0;
        QTest::newRow("5000000000 wraps to 705032704")
            << QList<quint32>{3000000000u, 2000000000u} << 705032704;
        QTest::newRow("3000000000 keeps its 32 bits") << QList<quint32>{3000000000u} << -1294967296;
        QTest::newRow("exactly 2^32 is 0") << QList<quint32>{0xFFFFFFFFu, 1u} << 0;
        QList<quint32> forty;
        // The largest row is 40 * 100000000 = 4000000000, which still fits quint32. The sum is 820
        // * 100000000, and its remainder is 395621376; without the last row it would be 690588672.
        for (quint32 i = 1; i <= 40; ++i)
            forty << i * 100000000u;
        // 82000000000 modulo 2^32, so a 40th row that was skipped shows.
        QTest::newRow("40 rows") << forty << static_cast<qint32>(82000000000ull % 4294967296ull);
    }
    void totalsAreSumsModulo2To32()
    {
        QFETCH(QList<quint32>, received);
        QFETCH(qint32, expected);
        std::vector<IfRow> rows;
        for (int i = 0; i < received.size(); ++i) {
            // The sent counter mirrors the received one, so both totals are checked.
            rows.push_back(FakeIfTableSource::row(u"if%1"_s.arg(i), static_cast<quint32>(i + 1), received[i],
                                                  received[i]));
        }
        CIpHelper helper(std::make_unique<FakeIfTableSource>(rows));
        // Asking for a total takes no snapshot: both stay 0 until Interfaces() has read the table,
        // even when the source has rows to give.
        QCOMPARE(helper.BytesReceived(), 0);
        QCOMPARE(helper.BytesSent(), 0);
        const auto snapshot = helper.Interfaces();
        QCOMPARE(snapshot->Count(), received.size());
        QCOMPARE(helper.BytesReceived(), expected);
        QCOMPARE(helper.BytesSent(), expected);
        // An empty list has no last element and an empty snapshot has no valid position, so the
        // "no rows" case must skip this check.
        if (!received.isEmpty())
            QCOMPARE(snapshot->Item(snapshot->Count())->OctetsReceived(),
                     static_cast<qint32>(received.last()));
    }

    void everyFieldReachesItsProperty()
    {
        IfRow row;
        row.name = u"enp0s3"_s;
        row.description = u"Intel Corporation 82540EM Gigabit Ethernet Controller"_s;
        row.index = 2;
        row.type = 6;
        row.mtu = 1500;
        row.speed = 1000000000;
        row.physAddrLen = 6;
        // Only the first physAddrLen bytes belong to the address. The two 0xEE bytes after them
        // would appear in the text if the length were ignored.
        row.physAddr = {0x00, 0x0C, 0x29, 0x1A, 0x2B, 0x3C, 0xEE, 0xEE};
        row.adminStatus = 1;
        row.operStatus = 5;
        row.lastChange = 12345;
        // Distinct values, so two properties fed from the same field show.
        row.inOctets = 3000000000u;
        row.inUcastPkts = 101;
        row.inNUcastPkts = 102;
        row.inDiscards = 103;
        row.inErrors = 104;
        row.inUnknownProtos = 105;
        row.outOctets = 201;
        row.outUcastPkts = 202;
        row.outNUcastPkts = 203;
        row.outDiscards = 204;
        row.outErrors = 205;
        row.outQLen = 206;
        CIpHelper helper(std::make_unique<FakeIfTableSource>(std::vector<IfRow>{row}));
        const auto record = helper.Interfaces()->Item(1);
        QCOMPARE(record->InterfaceName(), row.name);
        QCOMPARE(record->InterfaceDescription(), row.description);
        QCOMPARE(record->InterfaceIndex(), 2);
        QCOMPARE(record->InterfaceType(), 6);
        QCOMPARE(record->MaximumTransmissionUnit(), 1500);
        QCOMPARE(record->Speed(), 1000000000);
        QCOMPARE(record->AdapterAddress(), u"00-0C-29-1A-2B-3C"_s);
        QCOMPARE(record->AdminStatus(), 1);
        QCOMPARE(record->OperationalStatus(), 5);
        QCOMPARE(record->LastChange(), 12345);
        // The property is signed: 3000000000 keeps its bits and reads as 3000000000 - 4294967296.
        QCOMPARE(record->OctetsReceived(), -1294967296);
        QCOMPARE(record->UnicastPacketsReceived(), 101);
        QCOMPARE(record->NonunicastPacketsReceived(), 102);
        QCOMPARE(record->DiscardedIncomingPackets(), 103);
        QCOMPARE(record->IncomingErrors(), 104);
        QCOMPARE(record->UnknownProtocolPackets(), 105);
        QCOMPARE(record->OctetsSent(), 201);
        QCOMPARE(record->UnicastPacketsSent(), 202);
        QCOMPARE(record->NonunicastPacketsSent(), 203);
        QCOMPARE(record->DiscardedOutgoingPackets(), 204);
        QCOMPARE(record->OutgoingErrors(), 205);
        QCOMPARE(record->OutputQueueLength(), 206);
    }

    void adapterAddressText_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The length alone decides: these bytes are not zero, yet length 0 gives an empty text.
        QTest::newRow("no address (loopback, tunnel)")
            << 0u << QByteArray::fromHex("0011223344556677") << QString();
        // Each byte becomes two upper-case hex digits, so 5 is padded to "05", and a zero byte in
        // the middle does not end the address.
        QTest::newRow("5, 0 and 255") << 3u << QByteArray::fromHex("0500ff0000000000") << u"05-00-FF"_s;
        QTest::newRow("eight bytes") << 8u << QByteArray::fromHex("0123456789abcdef")
                                     << u"01-23-45-67-89-AB-CD-EF"_s;
        // The row stores eight bytes, so a reported length of 20 must not lead the formatting past
        // the end of the array.
        QTest::newRow("a longer length stops at eight")
            << 20u << QByteArray::fromHex("0123456789abcdef") << u"01-23-45-67-89-AB-CD-EF"_s;
    }
    void adapterAddressText()
    {
        QFETCH(quint32, length);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        IfRow row = FakeIfTableSource::row(u"x"_s, 1);
        row.physAddrLen = length;
        // Each data row supplies exactly eight bytes, whatever its length column says, because the
        // copy writes as many as it is given and physAddr has room for eight.
        std::copy(bytes.begin(), bytes.end(), row.physAddr.begin());
        CIpHelper helper(std::make_unique<FakeIfTableSource>(std::vector<IfRow>{row}));
        QCOMPARE(helper.Interfaces()->Item(1)->AdapterAddress(), expected);
    }

    void aFailedReadGivesAnEmptySnapshotAndTheNextOneRecovers()
    {
        auto source = std::make_unique<FakeIfTableSource>(std::vector<IfRow>{
            FakeIfTableSource::row(u"lo"_s, 1, 1000, 1000), FakeIfTableSource::row(u"eth0"_s, 2, 500, 70)});
        // The state has to be fetched before the source is moved into the helper, as source is
        // null after that. It remains the test's way to steer later reads and to count them.
        const auto state = source->state();
        CIpHelper helper(std::move(source));
        QCOMPARE(helper.Interfaces()->Count(), 2);
        QCOMPARE(helper.BytesReceived(), 1500);

        // The size query fails, or the table grew between size query and read.
        state->failNextReads = 1;
        // A failed read is reported neither by an exception nor by a null pointer: the caller gets
        // a valid collection with no records.
        const auto failed = helper.Interfaces();
        QCOMPARE(failed->Count(), 0);
        // The totals go with the failed read and drop to 0; the 1500 of the read before is not
        // kept.
        QCOMPARE(helper.BytesReceived(), 0);
        QCOMPARE(helper.BytesSent(), 0);

        const auto next = helper.Interfaces();
        QCOMPARE(next->Count(), 2);
        // The sent counters of the two rows: 1000 + 70.
        QCOMPARE(helper.BytesSent(), 1070);
        // One read for each call of Interfaces(), the failed one included. Asking for the totals
        // adds none.
        QCOMPARE(state->reads, 3);
    }

    void anEarlierSnapshotStaysAsItWas()
    {
        auto source = std::make_unique<FakeIfTableSource>(
            std::vector<IfRow>{FakeIfTableSource::row(u"eth0"_s, 2, 100, 10)});
        const auto state = source->state();
        CIpHelper helper(std::move(source));
        const auto first = helper.Interfaces();
        const auto firstRecord = first->Item(1);

        // The source hands out these rows at the next read. eth0 is there again with 900 in place
        // of 100, so a helper that updated its old records would change the first snapshot.
        state->rows = {FakeIfTableSource::row(u"eth0"_s, 2, 900, 90),
                       FakeIfTableSource::row(u"tun0"_s, 7, 5, 5)};
        const auto second = helper.Interfaces();
        QVERIFY(second != first);
        QCOMPARE(second->Count(), 2);
        QCOMPARE(first->Count(), 1);
        QCOMPARE(first->Item(1), firstRecord);
        QCOMPARE(firstRecord->OctetsReceived(), 100);
        QCOMPARE(second->Item(1)->OctetsReceived(), 900);
    }

    void assigningACollectionKeepsTheTotals()
    {
        CIpHelper helper(std::make_unique<FakeIfTableSource>(
            std::vector<IfRow>{FakeIfTableSource::row(u"eth0"_s, 2, 100, 10)}));
        // Called only for its effect on the totals; the snapshot itself is not needed.
        helper.Interfaces();
        // The totals come from the last read and are not summed again from the assigned
        // collection, whose records were given only names.
        helper.setInterfaces(collectionOf({u"a"_s, u"b"_s}));
        QCOMPARE(helper.BytesReceived(), 100);
        QCOMPARE(helper.BytesSent(), 10);
        // Reading takes a new snapshot, so the assigned collection is replaced.
        QCOMPARE(helper.Interfaces()->Count(), 1);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc file has to be
// included below because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestInterfaces)
#include "tst_interfaces.moc"
