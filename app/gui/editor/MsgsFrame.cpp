/*
 * Shows the application's messages in a list and passes the user's choice of one on as a jump
 * request. The messages themselves belong to CommonModule: Refresh copies them into the rows, and
 * ShownLines remembers the copied lines for the next comparison. Clearing and selecting act on
 * CommonModule.
 */
#include "MsgsFrame.h"

#include "CommonModule.h"
#include "GuiModule.h"

#include <QAction>
#include <QListWidget>
#include <QVBoxLayout>

QColor TMsgsFrame::InformationColour() { return QColor(0x00, 0x66, 0x99); }

TMsgsFrame::TMsgsFrame(QWidget* Parent) : QWidget(Parent), Msgs(new QListWidget(this)) {
    setObjectName(QStringLiteral("MsgsFrame"));
    setWindowTitle(QStringLiteral("Messages"));
    Msgs->setObjectName(QStringLiteral("Msgs"));
    Msgs->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Msgs->setUniformItemSizes(true);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Msgs);

    ActionClearMsgs = new QAction(QStringLiteral("Clear Messages"), this);
    ActionClearMsgs->setToolTip(QStringLiteral("Clear Messages"));
    ActionClearMsgs->setStatusTip(QStringLiteral("Clear all the messages"));
    ActionClearMsgs->setEnabled(false);
    // This empties the application's messages, not the widget; the rows follow at the next
    // Refresh.
    connect(ActionClearMsgs, &QAction::triggered, this, [] { CommonModule().ClearMsgs(); });
    Msgs->setContextMenuPolicy(Qt::ActionsContextMenu);
    Msgs->addAction(ActionClearMsgs);

    connect(Msgs, &QListWidget::itemActivated, this, [this](QListWidgetItem* Item) {
        // Rows are built in message order, so a row number is also the message's index.
        const int Row = Msgs->row(Item);
        CommonModule().SetSelectedMsg(Row);
        emit JumpRequested(Row);
    });
}

void TMsgsFrame::Refresh() {
    const std::vector<TMessage>& List = CommonModule().Msgs();
    Msgs->setUpdatesEnabled(false);
    // Most changes append or remove at the end: keep the rows that did not change.
    size_t Same = 0;
    // With a, b, c shown and a, x wanted, Same stops at 1: rows c and b go, then x is added.
    while (Same < ShownLines.size() && Same < List.size() && ShownLines[Same] == List[Same].Line)
        ++Same;
    ShownLines.resize(Same);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    while (Msgs->count() > static_cast<int>(Same))
        delete Msgs->takeItem(Msgs->count() - 1);
    for (size_t I = Same; I < List.size(); ++I) {
        ShownLines.push_back(List[I].Line);
        auto* Item = new QListWidgetItem(QStr(List[I].Line), Msgs);
        // What the program did for the user stands apart from what is wrong.
        if (List[I].Kind == TMsgKind::Information)
            Item->setForeground(InformationColour());
    }
    const int Selected = CommonModule().SelectedMsg();
    if (Selected >= 0 && Selected < Msgs->count()) {
        Msgs->setCurrentRow(Selected);
        Msgs->scrollToItem(Msgs->item(Selected));
    } else {
        Msgs->clearSelection();
        Msgs->setCurrentRow(-1);
    }
    Msgs->setUpdatesEnabled(true);
    ActionClearMsgs->setEnabled(Msgs->count() > 0 && isVisible());
}
