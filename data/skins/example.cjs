/* Quillfern example skin: a calm green look. To use it, copy this file to
   x/o.cjs beside the program (for a build: build/bin/x/o.cjs). */

QPushButton {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #f6faf2, stop: 1 #dcead2);
    border: 1px solid #7fa36f;
    border-radius: 4px;
    color: #24502a;
    padding: 2px 8px;
}
QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #ffffff, stop: 1 #e6f1de);
    border-color: #4f7f45;
}
QPushButton:pressed {
    background-color: #c9dfbc;
}
QPushButton:focus {
    border: 2px solid #4f7f45;
}

QTreeView {
    background-color: #ffffff;
    alternate-background-color: #f4f8f0;
    border: 1px solid #9fb894;
    selection-background-color: #2f6b2f;
    selection-color: #ffffff;
}
QTreeView::item {
    padding: 1px 2px;
}
QTreeView::item:hover {
    background-color: #e8f2e1;
}

QHeaderView::section {
    background-color: #e4efd9;
    color: #24502a;
    border: none;
    border-right: 1px solid #9fb894;
    border-bottom: 1px solid #9fb894;
    padding: 3px 6px;
}

QProgressBar {
    border: 1px solid #7fa36f;
    border-radius: 4px;
    background-color: #f6faf2;
    color: #24502a;
    text-align: center;
}
QProgressBar::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #6fae5c, stop: 1 #2f6b2f);
    border-radius: 3px;
}

QToolTip {
    background-color: #fbfaf3;
    color: #24502a;
    border: 1px solid #9fb894;
}
