#pragma once
// The library management sheet's keys and working order: the focused row and column (the row
// itself, its visibility button, its options button), and a move mode in which Up and Down
// carry the library along; select ends the move and stores the order, back restores the
// order of the move's start. Drops of a dragged row are stored at once.
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class LibraryManagementSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The global keys in the sheet's working order (set once when the sheet opens).
  Q_PROPERTY(QStringList order READ order WRITE setOrder NOTIFY changed)
  Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY changed)
  Q_PROPERTY(int focusedColumn READ focusedColumn NOTIFY changed)
  Q_PROPERTY(int movingIndex READ movingIndex NOTIFY changed)

 public:
  explicit LibraryManagementSheetState(QObject* parent = nullptr) : QObject(parent) {}

  QStringList order() const { return order_; }
  void setOrder(const QStringList& order);
  int focusedIndex() const { return focusedIndex_; }
  int focusedColumn() const { return focusedColumn_; }
  int movingIndex() const { return movingIndex_; }

  // A key of the sheet (Qt key code; `released` for key-ups); whether it was taken.
  Q_INVOKABLE bool handleKey(int key, bool released, bool autoRepeat = false);
  // A row dragged from `from` and dropped before position `to` (list positions before the move).
  Q_INVOKABLE void reorder(int from, int to);

 signals:
  void changed();
  void reorderRequested(const QStringList& keys);
  void visibilityToggleRequested(const QString& key);
  void optionsRequested(const QString& key);
  void closeRequested();

 private:
  void leaveMoveMode();
  QStringList order_;
  bool orderSet_ = false;
  int focusedIndex_ = 0;
  int focusedColumn_ = 0;
  int movingIndex_ = -1;
  int moveStartIndex_ = -1;
  QStringList orderBeforeMove_;
  bool backKeyDownSeen_ = false;
};
