// The download manager list's rows: grouping into movies and a show -> season -> episode tree,
// combined status and progress, order, titles and the buttons each row offers; the list model
// over them tells a view only what changed.
#include <QSignalSpy>
#include <QTest>

#include <QScopeGuard>

#include "i18n/translations.h"
#include "utils/formatters.h"
#include "widgets/download_tree.h"
#include "widgets/download_tree_model.h"

namespace {

struct Fixture {
  OrderedMap<DownloadProgress> downloads;
  OrderedMap<PlexMetadata> metadata;

  // Inserts a matching download and metadata pair, then returns the metadata held in the map, not
  // the local m, so a test can still change titles or server names before building the tree.
  // Callers finish with the reference before adding the next item.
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
  // Builds on add() and fills in the parent links that place an episode under its season and show.
  // The season's rating key doubles as its number, so season "1" gets parentIndex 1 and the title
  // "Season 1". An empty index stands for an episode without a number.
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
  // Builds afresh on every call, so edits made through the references from add() and episode() are
  // picked up.
  QList<DownloadTreeNode> tree() const { return download_tree::buildTree(downloads, metadata); }
};

// Keeps the order of the buttons, so comparisons against this list check their order as well as
// which ones are offered.
QStringList actionIds(const DownloadTreeNode& node) {
  QStringList ids;
  for (const DownloadRowAction& a : download_tree::actionsFor(node)) ids << a.id;
  return ids;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the test of the same name.
class TestDownloadTree : public QObject {
  Q_OBJECT
 private slots:
  void nothingToShow();
  void showAggregatesItsSeasons();
  void seasonsCountOnceInTheShowsProgress();
  void cancelledGroupStaysCancelled();
  void titlesAndOrder();
  void serversKeepTheirShowsApart();
  void sharedTitlesNameTheirServers();
  void itemButtonsByStatus_data();
  void itemButtonsByStatus();
  void bulkActionsReachTheRightLeaves();
  void progressTellsOnlyTheRowsItChanges();
  void openingMovesOnlyTheRowsBelow();
};

void TestDownloadTree::nothingToShow() {
  Fixture f;
  QVERIFY(f.tree().isEmpty());
  DownloadProgress orphan;
  orphan.globalKey = "s:1";
  f.downloads.insert("s:1", orphan);  // no metadata
  // A type that is neither movie nor episode gives no row, even though both its download and its
  // metadata are present.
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
  // The two episodes average to (40 + 100) / 2 = 70 percent; nodes hold progress as a fraction, so
  // 0.7.
  QVERIFY(qFuzzyCompare(show.progress, 0.7));
  // The count looks at direct children only. The show's one child is a season still downloading,
  // so the finished episode inside it does not count.
  QCOMPARE(show.completedChildrenCount(), 0);
  QCOMPARE(show.children.size(), 1);
  QCOMPARE(actionIds(show), QStringList({"pauseAll", "deleteAll"}));
  // Collapsed: one row; expanded show and season: four.
  QCOMPARE(download_tree::flattenTree(roots, {}).size(), 1);
  // The second argument holds the keys of the open rows. With show and season open, the rows are
  // show, season and two episodes, at depths 0, 1, 2 and 2.
  const auto rows = download_tree::flattenTree(roots, {show.key, show.children[0].key});
  QCOMPARE(rows.size(), 4);
  QCOMPARE(rows[3].depth, 2);
}

void TestDownloadTree::seasonsCountOnceInTheShowsProgress() {
  Fixture f;
  // Season 1 gets four finished episodes and season 2 a single queued one; the uneven sizes tell
  // an average over seasons apart from one over episodes.
  for (int i = 1; i <= 4; ++i) f.episode("s", QString::number(10 + i), "1", "1", i, DownloadStatus::completed, 100);
  f.episode("s", "21", "1", "2", 1, DownloadStatus::queued, 0);
  const DownloadTreeNode show = f.tree().first();
  // Averaging the seasons gives (1.0 + 0.0) / 2 = 0.5. Averaging the five episodes directly would
  // give 4 / 5 = 0.8.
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
  // The status passes up two levels: the episodes make the season cancelled, and the season makes
  // the show cancelled.
  QCOMPARE(int(show.status), int(DownloadStatus::cancelled));
  QCOMPARE(actionIds(show.children[0]), QStringList({"deleteAll"}));
  // Cancelled wins only when nothing else is there: next to a completed child the group counts as
  // completed. An empty list falls back to queued.
  QCOMPARE(int(download_tree::determineAggregateStatus({DownloadStatus::cancelled, DownloadStatus::completed})), int(DownloadStatus::completed));
  QCOMPARE(int(download_tree::determineAggregateStatus({})), int(DownloadStatus::queued));
}

void TestDownloadTree::titlesAndOrder() {
  Fixture f;
  f.add("s", "1", "movie", DownloadStatus::completed).title = "Alpha";
  f.add("s", "2", "movie", DownloadStatus::downloading).title = "Zulu";
  f.episode("s", "11", "7", "70", 3, DownloadStatus::completed).title = "Third";
  // Added after episode 3 and without an index, yet expected first in the season; its title also
  // goes without the "Episode N - " prefix.
  f.episode("s", "12", "7", "70", std::nullopt, DownloadStatus::completed).title = "Special";
  // An episode without show or season details still gets a place in the tree, under placeholder
  // titles. Being downloading, its show sorts ahead of the completed Show 7.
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
  // Same rating keys as on server a, so only the server part of the key can keep the two shows
  // apart. Merged, they would give one root with a mixed status.
  f.episode("b", "11", "1", "10", 1, DownloadStatus::failed);
  const QList<DownloadTreeNode> roots = f.tree();
  QCOMPARE(roots.size(), 2);
  QCOMPARE(roots[0].key, QStringLiteral("a:1"));
  // Group keys are built from server, show and season, while an episode keeps its download key,
  // such as "a:11".
  QCOMPARE(roots[0].children[0].key, QStringLiteral("a:1:10"));
  QCOMPARE(int(roots[1].status), int(DownloadStatus::failed));
}

void TestDownloadTree::sharedTitlesNameTheirServers() {
  // The same movie and show from two servers: each row names its server (as search does); a
  // title that one server holds twice, or only one server holds, is shown as it is.
  Fixture f;
  const auto movie = [&](const QString& server, const QString& key, const QString& title) {
    PlexMetadata& m = f.add(server, key, "movie", DownloadStatus::completed, 100);
    m.title = title;
    m.serverName = server == "a" ? "Alpha" : "Bravo";
  };
  movie("a", "1", "Sintel");
  movie("b", "1", "Sintel");
  // Two different items with one title on one server: naming the server would not tell them apart,
  // so both stay plain "Twin".
  movie("a", "2", "Twin");
  movie("a", "3", "Twin");
  movie("b", "4", "Lonely");
  for (const QString server : {"a", "b"}) {
    PlexMetadata& e = f.episode(server, "11", "7", "70", 1, DownloadStatus::completed, 100);
    e.serverName = server == "a" ? "Alpha" : "Bravo";
  }
  DownloadTreeModel model;
  model.setData(f.downloads, f.metadata);
  QStringList shown;
  // Titles are read through the model's role, as a view would get them.
  for (int row = 0; row < model.count(); ++row)
    shown << model.data(model.index(row), DownloadTreeModel::TitleRole).toString();
  QCOMPARE(shown, QStringList({"Lonely", "Sintel • Alpha", "Sintel • Bravo", "Twin", "Twin", "Show 7 • Alpha",
                               "Show 7 • Bravo"}));
}

void TestDownloadTree::itemButtonsByStatus_data() {
  // The status travels as an int and is cast back in the test. Column names and types here must
  // match the QFETCH lines there.
  QTest::addColumn<int>("status");
  QTest::addColumn<QStringList>("actions");
  QTest::newRow("downloading") << int(DownloadStatus::downloading) << QStringList{"pause", "cancel"};
  QTest::newRow("paused") << int(DownloadStatus::paused) << QStringList{"resume"};
  QTest::newRow("queued") << int(DownloadStatus::queued) << QStringList{"cancel"};
  QTest::newRow("failed") << int(DownloadStatus::failed) << QStringList{"retry", "delete"};
  QTest::newRow("completed") << int(DownloadStatus::completed) << QStringList{"delete"};
  QTest::newRow("cancelled") << int(DownloadStatus::cancelled) << QStringList{"delete"};
  // A partial item still has a row, but it offers no buttons.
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
  // Paused outranks failed in the combined status, so the group offers resumeAll.
  QCOMPARE(int(show.status), int(DownloadStatus::paused));
  QCOMPARE(actionIds(show), QStringList({"resumeAll", "deleteAll"}));
  QStringList keys;
  // The walk goes through the season down to the episodes and returns their own keys; the season's
  // "s:1:10" is not among them.
  for (const DownloadTreeNode* leaf : download_tree::leaves(show)) keys << leaf->key;
  QCOMPARE(keys, QStringList({"s:11", "s:12"}));
}

// A transfer's progress tick changes its row and its season's and show's, never another row nor
// the buttons; a status change brings the new button ids; the same data again tells nothing.
void TestDownloadTree::progressTellsOnlyTheRowsItChanges() {
  using R = DownloadTreeModel::Role;
  Fixture f;
  f.add("s", "1", "movie", DownloadStatus::completed);
  f.episode("s", "11", "2", "10", 1, DownloadStatus::downloading, 40);
  f.episode("s", "12", "2", "10", 2, DownloadStatus::completed, 100);
  DownloadTreeModel model;
  model.setData(f.downloads, f.metadata);
  // The show has to open first, because its season has no row to find until then.
  model.toggleExpansion(model.rowOf("s:2"));
  model.toggleExpansion(model.rowOf("s:2:10"));
  const QStringList keys{"s:1", "s:2", "s:2:10", "s:11", "s:12"};
  for (int i = 0; i < keys.size(); ++i) QCOMPARE(model.keyAt(i), keys[i]);
  const auto value = [&](const QString& key, int role) { return model.data(model.index(model.rowOf(key)), role); };
  QCOMPARE(value("s:11", R::FirstActionRole).toString(), QStringLiteral("pause"));
  QCOMPARE(value("s:11", R::SecondActionRole).toString(), QStringLiteral("cancel"));
  // One of the season's two episodes is finished, hence 1 and 2.
  QCOMPARE(value("s:2:10", R::DetailRole).toString(), t().downloads().childrenCompleted(1, 2));
  QCOMPARE(value("s:11", R::DetailRole).toString(), QStringLiteral("40.0% - 0 B/s"));
  {
    // The percent's decimals follow the interface language.
    setFormatterLanguage("de");
    // The formatter language outlives this block, and a failing QCOMPARE returns from the function
    // at once. The guard restores English either way, so later checks and tests are not left with
    // German decimals.
    const auto english = qScopeGuard([] { setFormatterLanguage("en"); });
    // No setData comes between the two checks, so the text has to follow the language when it is
    // read.
    QCOMPARE(value("s:11", R::DetailRole).toString(), QStringLiteral("40,0% - 0 B/s"));
  }

  // The spies start after the first setData and the two expansions, so they record only what the
  // updates below cause.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  // Spreads each dataChanged range (first index, last index, roles) into single rows by key, then
  // clears the spy so that each step sees only its own signals.
  const auto changedRows = [&] {
    QMap<QString, QList<int>> rows;
    for (const QList<QVariant>& args : changed) {
      const QModelIndex from = args[0].toModelIndex(), to = args[1].toModelIndex();
      for (int row = from.row(); row <= to.row(); ++row) rows[model.keyAt(row)] = args[2].value<QList<int>>();
    }
    changed.clear();
    return rows;
  };

  // Changes a copy of the episode's download, stores it under the same key and hands the model the
  // full data again; the model has to work out the difference itself.
  const auto update = [&](auto change) {
    DownloadProgress p = f.downloads.value("s:11");
    change(p);
    f.downloads.insert("s:11", p);
    model.setData(f.downloads, f.metadata);
  };
  // Going from 40 to 60 percent moves the season, and the show with it, from 0.7 to 0.8. The
  // finished episode and the movie stay the same and must not be reported.
  update([](DownloadProgress& p) { p.progress = 60; });
  QMap<QString, QList<int>> rows = changedRows();
  // QMap sorts its keys as text, so this is not the order of the rows on screen.
  QCOMPARE(rows.keys(), QStringList({"s:11", "s:2", "s:2:10"}));
  for (const QList<int>& roles : rows) {
    QVERIFY(roles.contains(R::ProgressRole));
    QVERIFY(!roles.contains(R::FirstActionRole) && !roles.contains(R::SecondActionRole));
  }
  QVERIFY(rows["s:11"].contains(R::DetailRole));

  update([](DownloadProgress& p) { p.status = DownloadStatus::paused; });
  rows = changedRows();
  // The episode goes from pause and cancel to resume alone, so both button roles change, the
  // second to an empty string.
  QVERIFY(rows["s:11"].contains(R::FirstActionRole) && rows["s:11"].contains(R::SecondActionRole));
  // The season goes from pauseAll to resumeAll, while deleteAll stays second and so must not be
  // reported.
  QVERIFY(rows["s:2:10"].contains(R::FirstActionRole) && !rows["s:2:10"].contains(R::SecondActionRole));
  QCOMPARE(value("s:11", R::FirstActionRole).toString(), QStringLiteral("resume"));
  QCOMPARE(value("s:11", R::SecondActionRole).toString(), QString());
  QCOMPARE(value("s:2:10", R::FirstActionRole).toString(), QStringLiteral("resumeAll"));
  QCOMPARE(value("s:2:10", R::SecondActionRole).toString(), QStringLiteral("deleteAll"));

  model.setData(f.downloads, f.metadata);
  QVERIFY(changedRows().isEmpty());
  QCOMPARE(reset.count(), 0);
  QCOMPARE(model.actionIcon("resumeAll"), 0xE037);
  QCOMPARE(model.actionTooltip("deleteAll"), t().downloads().deleteAll());
  // An id the model does not know gives 0 as its icon.
  QCOMPARE(model.actionIcon("unknown"), 0);
}

// Opening and closing a show or season inserts or removes just the rows below it (a season left
// open comes back open), tells its own row's expander, and never rebuilds the whole list.
void TestDownloadTree::openingMovesOnlyTheRowsBelow() {
  Fixture f;
  f.add("s", "1", "movie", DownloadStatus::completed);
  f.episode("s", "11", "2", "10", 1, DownloadStatus::completed, 100);
  f.episode("s", "12", "2", "10", 2, DownloadStatus::completed, 100);
  f.episode("s", "21", "2", "20", 1, DownloadStatus::completed, 100);
  f.episode("s", "31", "3", "30", 1, DownloadStatus::completed, 100);
  DownloadTreeModel model;
  model.setData(f.downloads, f.metadata);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  // Writes each row as key@depth, so one comparison checks order, content and indentation
  // together.
  const auto keys = [&] {
    QStringList out;
    for (int i = 0; i < model.count(); ++i)
      out << model.keyAt(i) + "@" + model.data(model.index(i), DownloadTreeModel::DepthRole).toString();
    return out;
  };
  // Each step: the row toggled, the rows shown after it (key@depth), and where rows came (count
  // above 0) or went (below 0).
  struct Step {
    QString toggle;
    QStringList rows;
    int from, count;
  };
  // The steps share one model and build on each other. Closing s:2 removes its two seasons and the
  // two episodes of the open season, four rows; reopening it in the last step brings all four
  // back, because season 10 was never closed itself.
  const QList<Step> steps{
      {"s:2", {"s:1@0", "s:2@0", "s:2:10@1", "s:2:20@1", "s:3@0"}, 2, 2},
      {"s:2:10", {"s:1@0", "s:2@0", "s:2:10@1", "s:11@2", "s:12@2", "s:2:20@1", "s:3@0"}, 3, 2},
      {"s:2", {"s:1@0", "s:2@0", "s:3@0"}, 2, -4},
      {"s:3", {"s:1@0", "s:2@0", "s:3@0", "s:3:30@1"}, 3, 1},
      {"s:2", {"s:1@0", "s:2@0", "s:2:10@1", "s:11@2", "s:12@2", "s:2:20@1", "s:3@0", "s:3:30@1"}, 2, 4},
  };
  for (const Step& step : steps) {
    // Looked up afresh for each step, since earlier steps move rows: s:3 is at row 4 after the
    // first step and at row 2 by the time it is toggled.
    const int row = model.rowOf(step.toggle);
    const bool wasOpen = model.data(model.index(row), DownloadTreeModel::ExpandedRole).toBool();
    model.toggleExpansion(row);
    QCOMPARE(keys(), step.rows);
    QSignalSpy& spy = step.count > 0 ? inserted : removed;
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(1).toInt(), step.from);
    // rowsInserted and rowsRemoved carry parent, first and last, with last included. Closing s:2
    // removes four rows from row 2, so last is 2 + 4 - 1 = 5.
    QCOMPARE(spy.first().at(2).toInt(), step.from + std::abs(step.count) - 1);
    // Together with the check above, this rules out a signal of the opposite kind, such as a
    // removal while opening.
    QCOMPARE(inserted.count() + removed.count(), 1);
    inserted.clear();
    removed.clear();
    QCOMPARE(changed.count(), 1);
    // The toggled row keeps its number, because rows come and go only below it.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), row);
    QCOMPARE(model.data(model.index(row), DownloadTreeModel::ExpandedRole).toBool(), !wasOpen);
    changed.clear();
  }
  QCOMPARE(reset.count(), 0);
  // The last step left s:2 and its season 10 open, so this episode has a row to toggle.
  model.toggleExpansion(model.rowOf("s:11"));  // an episode has nothing below it
  QVERIFY(inserted.isEmpty() && removed.isEmpty() && changed.isEmpty());
}

// Runs on a QCoreApplication, so the tests need no display. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDownloadTree)
#include "test_download_tree.moc"
