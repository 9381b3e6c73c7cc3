// Right-hand detail texts in the rows of a Qt list (FireMonkey's "listboxitemrightdetail").
#pragma once

#include <Qt>

class QListWidget;

// The item data role that holds a row's detail text.
inline constexpr int FmxListDetailRole = Qt::UserRole + 1;

// Lets the list draw each row's detail text right-aligned after its text.
void FmxShowListDetails(QListWidget& AList);
