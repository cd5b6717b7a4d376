#pragma once

#include <QColor>
#include <QWidget>

#include <string>
#include <vector>

class QAction;
class QListWidget;

// The "Messages" view: every error and warning of the messages list, in order. A double-click
// (or Enter) asks for the jump to the message's file and line.
class TMsgsFrame : public QWidget {
    Q_OBJECT

  public:
    explicit TMsgsFrame(QWidget* Parent = nullptr);

    QListWidget* Msgs;
    QAction* ActionClearMsgs;

    // Shows the list as the application's messages hold it, with its selection.
    void Refresh();
    // The colour of information messages (a conversion the program made), dark blue.
    static QColor InformationColour();

  signals:
    void JumpRequested(int Index);

  private:
    // The lines the list shows, to compare with the messages without converting them.
    std::vector<std::string> ShownLines;
};
