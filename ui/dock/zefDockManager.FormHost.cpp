/*
 * Lends a form's controls to a rectangle until Release or the destructor hands them back. Free
 * notifications from the form and from each moved control keep the stored pointers valid in
 * between.
 */
#include "ui/dock/zefDockManager.FormHost.h"

#include <algorithm>

#include "platform/fmx/zefFmx.Forms.h"

TzefDockFormHost::TzefDockFormHost(TCommonCustomForm* AForm) : TComponent(nullptr), FForm(AForm) {
  if (FForm) FForm->FreeNotification(this);
  FHost = new TRectangle(nullptr);
  FHost->Stroke.Kind = bkNone;
  FHost->SetHitTest(false);
  if (FForm && FForm->Fill.Kind == bkSolid) FHost->Fill = {bkSolid, FForm->Fill.Color};
  else FHost->Fill.Kind = bkNone;
  if (!FForm) return;
  FHost->SetSize(static_cast<float>(FForm->ClientWidth()), static_cast<float>(FForm->ClientHeight()));
  FHost->SetPadding(FForm->Padding());
  if (FForm->Visible()) FForm->Hide();
  // The children are collected first, because SetParent takes them out of the list this loop
  // walks.
  for (int32_t i = 0; i < FForm->ChildrenCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(FForm->Children(i))) FMoved.push_back(c);
  for (TControl* c : FMoved) {
    c->FreeNotification(this);
    c->SetParent(FHost);
  }
}

TzefDockFormHost::~TzefDockFormHost() {
  // Controls go home before the rectangle is deleted, since a parent frees its children.
  Release();
  delete FHost;
  FHost = nullptr;
  if (FForm) FForm->RemoveFreeNotification(this);
}

void TzefDockFormHost::Release() {
  if (FForm)
    for (TControl* c : FMoved)
      if (c->Parent() == FHost) c->SetParent(FForm);
  for (TControl* c : FMoved) c->RemoveFreeNotification(this);
  FMoved.clear();
}

void TzefDockFormHost::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FForm) {
    FForm = nullptr;
    for (TControl* c : FMoved) c->RemoveFreeNotification(this);
    FMoved.clear();
    return;
  }
  FMoved.erase(std::remove(FMoved.begin(), FMoved.end(), AComponent), FMoved.end());
}
