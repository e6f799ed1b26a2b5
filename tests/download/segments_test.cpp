// Number texts, segment hand-out and the list file, without any transfer:
// the tasks' nodes exist but never connect.
#include "core/listfile.h"
#include "download/numbertext.h"
#include "downloadfixture.h"

namespace {

TEST(NumberText, OffsetsAreSigned64Bit) {
  bool ok = false;
  EXPECT_EQ(ParseOffset(QStringLiteral("4294967296"), &ok), 4294967296LL);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ParseOffset(QStringLiteral("-1"), &ok), -1);
  EXPECT_EQ(ParseOffset(QStringLiteral("12x"), &ok), 0);
  EXPECT_FALSE(ok);
}

class SegmentTest : public DownloadFixture {
 protected:
  // A task of `branches` branches whose segment table is given directly.
  int Table(unsigned branches, std::vector<std::array<int64_t, 4>> segments, std::vector<uint32_t> branchseg,
            std::vector<uint32_t> active) {
    const int task = Create("http://127.0.0.1:9/f.bin", branches, false);
    CDownRootAppend& t = list.Task(task);
    for (auto& s : segments) t.AppendSegment(s[0], s[1], s[2], static_cast<uint32_t>(s[3]));
    t.branchseg = branchseg;
    t.branchactive = active;
    t.branchstopped.assign(active.size(), 0);
    t.totallength = QStringLiteral("1000000");
    return task;
  }
  int64_t EndOffset(int task, int k) {
    void* h = nullptr;
    lark::getdownbranch(list.Task(task).node, static_cast<unsigned>(k + 1), h);
    int64_t e = -1;
    lark::getfilepointer(h, e, 2);
    return e;
  }
};

TEST_F(SegmentTest, SplitsARunningSegmentOnlyAboveTheThreshold) {
  const struct {
    int64_t remaining;
    int result;
    int64_t ownerkeeps;
  } cases[] = {{100001, 0, 50001}, {100000, 1, 100000}, {300000, 0, 150000}};
  for (const auto& c : cases) {
    const int task = Table(2, {{0, 0, c.remaining, 0}, {c.remaining, c.remaining, c.remaining, 1}}, {0, 1}, {1, 1});
    EXPECT_EQ(list.assignsegment(task, 1), c.result) << c.remaining;
    CDownRootAppend& t = list.Task(task);
    EXPECT_EQ(t.SegEnd(0), c.ownerkeeps) << c.remaining;
    if (c.result == 0) {
      // Branch 1's old segment held no bytes and is dropped.
      EXPECT_EQ(t.SegmentCount(), 2);
      const int fresh = static_cast<int>(t.branchseg[1]);
      EXPECT_EQ(t.SegStart(fresh), c.ownerkeeps);
      EXPECT_EQ(t.SegEnd(fresh), c.remaining);
      EXPECT_EQ(t.segowner[static_cast<size_t>(fresh)], 1u);
      EXPECT_EQ(t.branchseg[0], 0u);
      EXPECT_EQ(EndOffset(task, 0), c.ownerkeeps);  // the owner now stops at the boundary
      EXPECT_EQ(EndOffset(task, 1), c.remaining);
    }
  }
}

TEST_F(SegmentTest, TakesOverTheLargestSegmentOfAnIdleBranchFirst) {
  // Branch 0 (idle) left 400 bytes, branch 1 (running) has 900000 left,
  // branch 2 (idle) left 5000: branch 0 takes branch 2's remainder.
  const int task =
      Table(3, {{0, 600, 1000, 0}, {1000, 100000, 1000000, 1}, {1000000, 1000000, 1005000, 2}}, {0, 1, 2}, {0, 1, 0});
  list.Task(task).segpos[2] = QStringLiteral("1000000");
  EXPECT_EQ(list.assignsegment(task, 0), 0);
  CDownRootAppend& t = list.Task(task);
  ASSERT_EQ(t.SegmentCount(), 4);
  EXPECT_EQ(t.SegStart(3), 1000000);
  EXPECT_EQ(t.SegEnd(3), 1005000);
  EXPECT_EQ(t.SegEnd(2), 1000000);  // closed where it got to
  EXPECT_EQ(t.branchactive[0], 1u);
}

TEST_F(SegmentTest, TakeOverInTheStopTickKeepsPositionsWithinTheirSegments) {
  // Branch 0 was stopped with its segment at 200000 of 1000000; branch 1
  // is done. Before the stop lands branch 0's node writes on to 700000.
  const int task = Table(2, {{0, 200000, 1000000, 0}, {1000000, 1000000, 1000000, 1}}, {0, 1}, {0, 1});
  CDownRootAppend& t = list.Task(task);
  t.branchstopped = {1, 0};
  ASSERT_EQ(lark::setresumeenable(t.node, 1), 0u);
  ASSERT_EQ(list.assignsegment(task, 1), 0);
  EXPECT_EQ(EndOffset(task, 0), 200000) << "the stopped owner ends where it was taken from";
  void* owner = nullptr;
  lark::getdownbranch(t.node, 1, owner);
  lark::setfilepointer(owner, 700000, 1);
  lark::setfilepointer(owner, 1000000, 2);  // as if the move had not reached it yet
  list.updateprogress(task);
  for (int m = 0; m < t.SegmentCount(); ++m) EXPECT_LE(t.SegPos(m), t.SegEnd(m)) << m;
  const QString percent = list.RootOf(task)->GetData().GetSubItem(2);
  EXPECT_LE(percent.toInt(), 100) << percent.toStdString();
  EXPECT_EQ(list.RootOf(task)->GetData().GetSubItem(1), "200,000") << "the taker's range is still to come";
}

TEST_F(SegmentTest, ASegmentItsOwnerMovedOnFromIsFreeAndTheOwnersEndStays) {
  // Branch 0 left segment 0 at 100000 (a dropped connection) and now
  // fetches segment 2; branch 1 is done and looks for work.
  const int task =
      Table(2, {{0, 100000, 600000, 0}, {600000, 600000, 600000, 1}, {600000, 650000, 700000, 0}}, {2, 1}, {1, 1});
  void* owner = nullptr;
  lark::getdownbranch(list.Task(task).node, 1, owner);
  lark::setfilepointer(owner, 650000, 1);
  lark::setfilepointer(owner, 700000, 2);
  ASSERT_EQ(list.assignsegment(task, 1), 0);
  CDownRootAppend& t = list.Task(task);
  // Branch 1's finished segment of no bytes is gone from the table.
  ASSERT_EQ(t.SegmentCount(), 3);
  const int taken = static_cast<int>(t.branchseg[1]);
  EXPECT_EQ(t.SegStart(taken), 100000) << "the whole rest of the left segment, not half of it";
  EXPECT_EQ(t.SegEnd(taken), 600000);
  EXPECT_EQ(t.SegEnd(0), 100000);
  EXPECT_EQ(t.SegEnd(static_cast<int>(t.branchseg[0])), 700000);
  EXPECT_EQ(EndOffset(task, 0), 700000) << "the owner still stops at the end of what it fetches";
}

// A task read back from its list: branches that get no new work, or none
// yet, stand where the list says, so the progress pass keeps every stored
// position and a finished task stays finished.
TEST_F(SegmentTest, AReloadedTaskKeepsEveryStoredPosition) {
  const QString path = UseListFile();
  // Four segments of 250000 bytes, one per branch, each at `positions`.
  const struct {
    const char* name;
    std::array<int64_t, 4> positions;
    int assigned;  // branches handed work before the pass, as a resume does
    const char* percent;
  } cases[] = {
      {"finished", {250000, 500000, 750000, 1000000}, 4, "100"},
      {"one segment left", {250000, 500000, 750000, 800000}, 4, "80"},
      {"not yet handed out", {100000, 300000, 750000, 800000}, 0, "45"},
  };
  for (const auto& c : cases) {
    list.SetListFilePath(path);
    std::vector<std::array<int64_t, 4>> segments;
    for (int64_t k = 0; k < 4; ++k) segments.push_back({k * 250000, c.positions[size_t(k)], (k + 1) * 250000, k});
    const int task = Table(4, segments, {0, 1, 2, 3}, {0, 0, 0, 0});
    list.Task(task).starttick = 1;
    ASSERT_TRUE(list.SaveListFile()) << c.name;
    list.SetListFilePath(QString());
    lark::deletenode(list.Task(task).node);
    list.RemoveTask(task);

    ReloadedDownloads next(path);
    ASSERT_EQ(next.result, ListFileLoad::Loaded) << c.name;
    CDownloadList& loaded = next.list;
    loaded.recreatenodes();
    CDownRootAppend& t = loaded.Task(0);
    const QStringList stored = t.segpos;
    for (int k = 0; k < c.assigned; ++k) loaded.assignsegment(0, k);
    loaded.updateprogress(0);
    for (int m = 0; m < stored.size(); ++m)
      EXPECT_GE(t.SegPos(m), ParseOffset(stored[m])) << c.name << ": segment " << m << " moved back";
    EXPECT_EQ(loaded.RootOf(0)->GetData().GetSubItem(2), c.percent) << c.name;
    EXPECT_EQ(loaded.IsComplete(0), std::string(c.percent) == "100") << c.name;
    std::fill(t.branchactive.begin(), t.branchactive.end(), 0u);
    lark::deletenode(t.node);
  }
}

TEST_F(SegmentTest, NothingLeftLeavesTheBranchIdle) {
  const int task = Table(2, {{0, 500, 500, 0}, {500, 1000, 1000, 1}}, {0, 1}, {0, 0});
  EXPECT_EQ(list.assignsegment(task, 0), 1);
  EXPECT_EQ(list.Task(task).SegmentCount(), 2);
}

// A password lives in the password field only, never in the record's URL,
// the URL column or the list file's URL, also from an earlier list that
// stored it in the URL. (Credentials never sent: the engine's
// MisbehavingServersKeepTheFileSound.)
TEST_F(SegmentTest, AUrlsPasswordMovesToThePasswordField) {
  const QString path = UseListFile();
  const int fresh = Create("ftp://me:hush@127.0.0.1:9/f.zip", 1, false);
  EXPECT_EQ(list.Task(fresh).url, "ftp://127.0.0.1:9/f.zip");
  EXPECT_EQ(list.Task(fresh).user, "me");
  EXPECT_EQ(list.Task(fresh).pass, "hush");
  EXPECT_EQ(list.RootOf(fresh)->GetData().GetSubItem(5), "ftp://127.0.0.1:9/f.zip");
  const int task = Create("ftp://127.0.0.1:9/f.zip", 1, false);
  // As an earlier version stored it.
  list.Task(task).url = "ftp://old:SECRET@127.0.0.1:9/f.zip";
  list.Task(task).user.clear();
  list.Task(task).pass.clear();
  list.RootOf(task)->GetData().subitems[5] = "ftp://old:SECRET@127.0.0.1:9/f.zip";
  ASSERT_TRUE(list.SaveListFile());

  ReloadedDownloads next(path);
  ASSERT_EQ(next.result, ListFileLoad::Loaded);
  EXPECT_EQ(next.list.Task(1).url, "ftp://127.0.0.1:9/f.zip");
  EXPECT_EQ(next.list.Task(1).user, "old");
  EXPECT_EQ(next.list.Task(1).pass, "SECRET");
  ASSERT_TRUE(next.list.SaveListFile());
  QByteArray bytes;
  ASSERT_TRUE(ReadListFile(path, bytes));
  EXPECT_EQ(bytes.count("SECRET"), 1) << "the password field only";
  EXPECT_EQ(bytes.count("hush"), 1);
  list.SetListFilePath(QString());
}

}  // namespace
