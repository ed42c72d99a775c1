// The download manager list's rows: grouping into movies and a show -> season -> episode tree,
// combined status and progress, order, titles and the buttons each row offers.
#include <QTest>

#include "widgets/download_tree.h"

namespace {

struct Fixture {
  OrderedMap<DownloadProgress> downloads;
  OrderedMap<PlexMetadata> metadata;

  PlexMetadata& add(const QString& server, const QString& ratingKey, const QString& type, DownloadStatus status,
                    int percent = 0) {
    const QString key = server + ":" + ratingKey;
    DownloadProgress p;
    p.globalKey = key;
    p.status = status;
    p.progress = percent;
    downloads.insert(key, p);
    PlexMetadata m;
    m.ratingKey = ratingKey;
    m.type = type;
    m.title = "T" + ratingKey;
    m.serverId = server;
    metadata.insert(key, m);
    return const_cast<PlexMetadata&>(*metadata.find(key));
  }
  PlexMetadata& episode(const QString& server, const QString& ratingKey, const QString& show, const QString& season,
                        std::optional<qint64> index, DownloadStatus status, int percent = 0) {
    PlexMetadata& e = add(server, ratingKey, "episode", status, percent);
    e.grandparentRatingKey = show;
    e.grandparentTitle = "Show " + show;
    e.parentRatingKey = season;
    e.parentIndex = season.toLongLong();
    e.index = index;
    return e;
  }
  QList<DownloadTreeNode> tree() const { return download_tree::buildTree(downloads, metadata); }
};

QStringList actionIds(const DownloadTreeNode& node) {
  QStringList ids;
  for (const DownloadRowAction& a : download_tree::actionsFor(node)) ids << a.id;
  return ids;
}

}  // namespace

class TestDownloadTree : public QObject {
  Q_OBJECT
 private slots:
  void nothingToShow();
  void showAggregatesItsSeasons();
  void seasonsCountOnceInTheShowsProgress();
  void cancelledGroupStaysCancelled();
  void titlesAndOrder();
  void serversKeepTheirShowsApart();
  void itemButtonsByStatus_data();
  void itemButtonsByStatus();
  void bulkActionsReachTheRightLeaves();
};

void TestDownloadTree::nothingToShow() {
  Fixture f;
  QVERIFY(f.tree().isEmpty());
  DownloadProgress orphan;
  orphan.globalKey = "s:1";
  f.downloads.insert("s:1", orphan);  // no metadata
  f.add("s", "2", "clip", DownloadStatus::completed);
  QVERIFY(f.tree().isEmpty());
}

void TestDownloadTree::showAggregatesItsSeasons() {
  Fixture f;
  f.episode("s", "11", "1", "10", 1, DownloadStatus::downloading, 40);
  f.episode("s", "12", "1", "10", 2, DownloadStatus::completed, 100);
  const QList<DownloadTreeNode> roots = f.tree();
  QCOMPARE(roots.size(), 1);
  const DownloadTreeNode& show = roots[0];
  QCOMPARE(int(show.status), int(DownloadStatus::downloading));
  QVERIFY(qFuzzyCompare(show.progress, 0.7));
  QCOMPARE(show.completedChildrenCount(), 0);
  QCOMPARE(show.children.size(), 1);
  QCOMPARE(actionIds(show), QStringList({"pauseAll", "deleteAll"}));
  // Collapsed: one row; expanded show and season: four.
  QCOMPARE(download_tree::flattenTree(roots, {}).size(), 1);
  const auto rows = download_tree::flattenTree(roots, {show.key, show.children[0].key});
  QCOMPARE(rows.size(), 4);
  QCOMPARE(rows[3].depth, 2);
}

void TestDownloadTree::seasonsCountOnceInTheShowsProgress() {
  Fixture f;
  for (int i = 1; i <= 4; ++i) f.episode("s", QString::number(10 + i), "1", "1", i, DownloadStatus::completed, 100);
  f.episode("s", "21", "1", "2", 1, DownloadStatus::queued, 0);
  const DownloadTreeNode show = f.tree().first();
  QVERIFY(qFuzzyCompare(show.progress, 0.5));
  QCOMPARE(int(show.status), int(DownloadStatus::queued));
  QCOMPARE(show.children[0].title, QStringLiteral("Season 1"));
  QCOMPARE(show.completedChildrenCount(), 1);
}

void TestDownloadTree::cancelledGroupStaysCancelled() {
  Fixture f;
  f.episode("s", "11", "1", "1", 1, DownloadStatus::cancelled);
  f.episode("s", "12", "1", "1", 2, DownloadStatus::cancelled);
  const DownloadTreeNode show = f.tree().first();
  QCOMPARE(int(show.children[0].status), int(DownloadStatus::cancelled));
  QCOMPARE(int(show.status), int(DownloadStatus::cancelled));
  QCOMPARE(actionIds(show.children[0]), QStringList({"deleteAll"}));
  QCOMPARE(int(download_tree::determineAggregateStatus({DownloadStatus::cancelled, DownloadStatus::completed})), int(DownloadStatus::completed));
  QCOMPARE(int(download_tree::determineAggregateStatus({})), int(DownloadStatus::queued));
}

void TestDownloadTree::titlesAndOrder() {
  Fixture f;
  f.add("s", "1", "movie", DownloadStatus::completed).title = "Alpha";
  f.add("s", "2", "movie", DownloadStatus::downloading).title = "Zulu";
  f.episode("s", "11", "7", "70", 3, DownloadStatus::completed).title = "Third";
  f.episode("s", "12", "7", "70", std::nullopt, DownloadStatus::completed).title = "Special";
  PlexMetadata& orphan = f.add("s", "31", "episode", DownloadStatus::downloading);
  orphan.grandparentTitle = std::nullopt;
  const QList<DownloadTreeNode> roots = f.tree();
  QStringList titles;
  for (const DownloadTreeNode& n : roots) titles << n.title;
  // Movies first (downloading before completed), then shows (downloading first).
  QCOMPARE(titles, QStringList({"Zulu", "Alpha", "Unknown Show", "Show 7"}));
  const DownloadTreeNode& season = roots[3].children[0];
  QCOMPARE(season.children[0].title, QStringLiteral("Special"));
  QCOMPARE(season.children[1].title, QStringLiteral("Episode 3 - Third"));
  QCOMPARE(roots[2].children[0].title, QStringLiteral("Unknown Season"));
}

void TestDownloadTree::serversKeepTheirShowsApart() {
  Fixture f;
  f.episode("a", "11", "1", "10", 1, DownloadStatus::completed, 100);
  f.episode("b", "11", "1", "10", 1, DownloadStatus::failed);
  const QList<DownloadTreeNode> roots = f.tree();
  QCOMPARE(roots.size(), 2);
  QCOMPARE(roots[0].key, QStringLiteral("a:1"));
  QCOMPARE(roots[0].children[0].key, QStringLiteral("a:1:10"));
  QCOMPARE(int(roots[1].status), int(DownloadStatus::failed));
}

void TestDownloadTree::itemButtonsByStatus_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QStringList>("actions");
  QTest::newRow("downloading") << int(DownloadStatus::downloading) << QStringList{"pause", "cancel"};
  QTest::newRow("paused") << int(DownloadStatus::paused) << QStringList{"resume"};
  QTest::newRow("queued") << int(DownloadStatus::queued) << QStringList{"cancel"};
  QTest::newRow("failed") << int(DownloadStatus::failed) << QStringList{"retry", "delete"};
  QTest::newRow("completed") << int(DownloadStatus::completed) << QStringList{"delete"};
  QTest::newRow("cancelled") << int(DownloadStatus::cancelled) << QStringList{"delete"};
  QTest::newRow("partial") << int(DownloadStatus::partial) << QStringList{};
}

void TestDownloadTree::itemButtonsByStatus() {
  QFETCH(int, status);
  QFETCH(QStringList, actions);
  Fixture f;
  f.add("s", "1", "movie", DownloadStatus(status));
  QCOMPARE(actionIds(f.tree().first()), actions);
}

void TestDownloadTree::bulkActionsReachTheRightLeaves() {
  Fixture f;
  f.episode("s", "11", "1", "10", 1, DownloadStatus::paused);
  f.episode("s", "12", "1", "10", 2, DownloadStatus::failed);
  const DownloadTreeNode show = f.tree().first();
  QCOMPARE(int(show.status), int(DownloadStatus::paused));
  QCOMPARE(actionIds(show), QStringList({"resumeAll", "deleteAll"}));
  QStringList keys;
  for (const DownloadTreeNode* leaf : download_tree::leaves(show)) keys << leaf->key;
  QCOMPARE(keys, QStringList({"s:11", "s:12"}));
}

QTEST_GUILESS_MAIN(TestDownloadTree)
#include "test_download_tree.moc"
