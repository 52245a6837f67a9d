// TLabel and TComboBox.
#include "platform/std_ctrls.h"

namespace kx {

// Each of the three setters stores the new value and then recomputes the bounds.
TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner),
      Align(this, "Align", FAlign, alNone,
            [this](const TAlign& a) {
              FAlign = a;
              AdjustBounds();
            }),
      AutoSize(this, "AutoSize", FAutoSize, true,
               [this](const bool& on) {
                 FAutoSize = on;
                 AdjustBounds();
               }),
      Caption(this, "Caption", FCaption, "", [this](const AnsiString& text) {
        FCaption = text;
        AdjustBounds();
      }) {}

void TLabel::AdjustBounds() {
  if (FLoading) return;  // the stored bounds are the designer's
  // With alTop or alBottom, Left becomes 0 and Width the parent's client width. alBottom puts the
  // bottom edge at the client bottom: a client height of 300 and a height of 17 give a Top of 283.
  // Without a parent, only Left, and Top for alTop, are set.
  if (FAlign == alTop || FAlign == alBottom) {
    FLeft = 0;
    if (FAlign == alTop) FTop = 0;
    if (FAlign == alBottom && Parent()) FTop = Parent()->ClientAreaHeight() - FHeight;
    if (Parent()) FWidth = Parent()->ClientAreaWidth();
    return;
  }
  // The width is 7 times the caption length, so "Hello" gives 35. An empty caption keeps the
  // current width.
  if (FAutoSize && !FCaption.empty()) FWidth = static_cast<int>(FCaption.size()) * 7;
}

const EnumInfo& EnumInfoOf(TComboBoxStyle) {
  static const EnumInfo info{{{"csDropDown", csDropDown},
                              {"csSimple", csSimple},
                              {"csDropDownList", csDropDownList},
                              {"csOwnerDrawFixed", csOwnerDrawFixed},
                              {"csOwnerDrawVariable", csOwnerDrawVariable}}};
  return info;
}

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner),
      Text(this, "Text", FText, ""),
      ItemIndex(this, "ItemIndex", [this] { return FItemIndex; },
                [this](const int& index) {
                  // The window is created before the index is checked, so even a rejected index
                  // creates it.
                  NeedWindow();
                  // -1 is allowed and clears the selection; with 3 entries the valid range is -1
                  // to 2.
                  if (index < -1 || index >= Items->Count())
                    throw ERangeError("ItemIndex " + std::to_string(index) + " out of bounds");
                  FItemIndex = index;
                  // The text follows the selection, and clearing the selection empties it. Changes
                  // made here do not fire OnChange.
                  FText = index >= 0 ? Items->Get(index) : AnsiString();
                  text_selected_ = index >= 0;
                }) {
  FItems.OnChanging = [this] { NeedWindow(); };
  FItems.OnChange = [this] {
    // When the list shrinks below the selection, the selection is reset to -1 and the text is left
    // as it was.
    if (FItemIndex >= Items->Count()) FItemIndex = -1;
  };
}

void TComboBox::NeedWindow() {
  // While the form is being read there is no window to talk to yet.
  if (FLoading || !Parent()) return;
  HandleNeeded();
}

void TComboBox::UserType(char c) {
  // After a selection, the first typed character replaces the whole text. With "English" selected,
  // typing 'F' gives "F", and a following 'r' gives "Fr".
  UserEdit(text_selected_ ? AnsiString(1, c) : FText + c);
}

void TComboBox::UserEdit(const AnsiString& text) {
  text_selected_ = false;
  FText = text;
  FItemIndex = Items->IndexOf(FText);
  // A match from IndexOf counts only when that entry equals the text exactly; otherwise nothing is
  // selected.
  if (FItemIndex >= 0 && Items->Get(FItemIndex) != FText) FItemIndex = -1;
  FOnChange(this);
}

void TComboBox::UserSelect(int index) {
  // An out-of-range pick is ignored and does not fire OnChange.
  if (index < 0 || index >= Items->Count()) return;
  FItemIndex = index;
  FText = Items->Get(index);
  text_selected_ = true;
  FOnChange(this);
}

}  // namespace kx
