// Right-hand detail texts in the rows of a Qt list (FireMonkey's "listboxitemrightdetail").
#pragma once

class QListWidget;

// The item data role that holds a row's detail text (Qt::UserRole + 1; headers stay free of Qt).
inline constexpr int FmxListDetailRole = 0x0100 + 1;

// Lets the list draw each row's detail text right-aligned after its text.
void FmxShowListDetails(QListWidget& AList);
