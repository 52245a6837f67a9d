// Form reader and writer of form_stream.h.
#include "platform/form_stream.h"

#include <map>

#include "platform/component.h"
#include "platform/controls.h"
#include "platform/form_text.h"
#include "platform/progress_bar.h"
#include "platform/std_ctrls.h"
#include "platform/timer.h"

namespace kx {
namespace {

// The map is a function-local static, so classes registered from other files during static
// initialization find it already built. std::less<> lets find take a string_view without building
// a string.
std::map<std::string, ComponentFactory, std::less<>>& Registry() {
  static std::map<std::string, ComponentFactory, std::less<>> registry = {
      {"TLabel", [](TComponent* o) -> TComponent* { return new TLabel(o); }},
      {"TComboBox", [](TComponent* o) -> TComponent* { return new TComboBox(o); }},
      {"TProgressBar", [](TComponent* o) -> TComponent* { return new TProgressBar(o); }},
      {"TTimer", [](TComponent* o) -> TComponent* { return new TTimer(o); }},
  };
  return registry;
}

void SetProperty(TPersistent& object, std::string_view path, const FormValue& value, ReadContext& context) {
  // A path such as "a.b.c" names a property of this object by its first segment; the rest is
  // applied to that property's sub-object.
  std::size_t dot = path.find('.');
  PropertyBase* prop = object.FindProperty(path.substr(0, dot));
  if (!prop) throw EReadError("Property " + std::string(path) + " does not exist in " + object.ClassName());
  if (dot == std::string_view::npos) {
    prop->ReadValue(value, context);
  } else if (TPersistent* sub = prop->SubObject()) {
    // Each dot descends one sub-object, so "a.b.c" recurses twice before setting c.
    SetProperty(*sub, path.substr(dot + 1), value, context);
  } else {
    throw EReadError("Property " + std::string(path) + " has no sub-properties");
  }
}

void ReadProperties(TPersistent& object, const FormNode& node, ReadContext& context) {
  // Properties are applied in the order the description lists them.
  for (const auto& [name, value] : node.properties) SetProperty(object, name, value, context);
}

void ReadChildren(TComponent& root, TComponent& parent, const FormNode& node, ReadContext& context) {
  for (const FormNode& child : node.children) {
    // Every component is owned by the root, however deeply it is nested; the enclosing object
    // becomes only its parent.
    TComponent* c = CreateComponentByClassName(child.class_name, &root);
    if (!c) throw EReadError("Class " + child.class_name + " not found");
    c->FName = child.name;
    // FLoading is set before any property is read, so setters that check it defer their work, such
    // as opening a table, computing label bounds or creating a combo box window.
    c->FLoading = true;
    c->SetParentComponent(&parent);
    ReadProperties(*c, child, context);
    // The root must have a published field with the child's name. If it has none, reading fails,
    // although the component has already been created and is owned by the root.
    if (!root.SetPublishedField(child.name, c))
      throw EReadError("Field " + child.name + " of class " + child.class_name + " not found in " +
                       root.ClassName());
    // A child's own children are read after its properties and field are set, depth first.
    ReadChildren(root, *c, child, context);
  }
}

void WriteProperties(const TPersistent& object, const std::string& prefix, const std::string& indent,
                     std::string& out) {
  for (const PropertyBase* prop : object.Properties()) {
    // Properties that report they are not stored, for example because they hold their default, are
    // left out.
    if (!prop->Stored()) continue;
    std::string name = prefix + prop->Name();
    if (TPersistent* sub = prop->SubObject()) {
      // Sub-object properties are flattened into dotted names, such as Font.<name>, with no nested
      // block.
      WriteProperties(*sub, name + ".", indent, out);
      continue;
    }
    std::string value = prop->ValueText();
    std::string indented;
    // Each newline in a value is followed by the indent plus two spaces. At indent "    ", for
    // example, "a\nb" becomes "a", then a new line starting with six spaces and "b".
    for (char c : value) indented += c == '\n' ? "\n" + indent + "  " : std::string(1, c);
    out += indent + name + " = " + indented + "\n";
  }
}

void WriteComponent(const TComponent& c, int depth, std::string& out) {
  std::string indent(depth * 2, ' ');
  // Nesting follows ownership: depth 0 has no indent, and each owned level adds two spaces.
  out += indent + "object " + c.FName + ": " + c.ClassName() + "\n";
  WriteProperties(c, "", indent + "  ", out);
  for (int i = 0; i < c.ComponentCount(); ++i) WriteComponent(*c.Components(i), depth + 1, out);
  out += indent + "end\n";
}

}  // namespace

void RegisterComponentClass(const char* class_name, ComponentFactory factory) {
  // Registering a name again replaces its factory, including a built-in one.
  Registry()[class_name] = std::move(factory);
}

TComponent* CreateComponentByClassName(std::string_view class_name, TComponent* owner) {
  auto& registry = Registry();
  auto it = registry.find(class_name);
  return it == registry.end() ? nullptr : it->second(owner);
}

void ReadComponentResource(TComponent& root, std::string_view text) {
  FormNode node = ParseFormText(text);
  if (!root.ClassNameIs(node.class_name))
    throw EReadError("Form description of class " + node.class_name + " given to " + root.ClassName());
  ReadContext context;
  context.root = &root;
  root.FName = node.name;
  root.FLoading = true;
  // If reading throws, this guard still clears FLoading on the root and its owned components, so a
  // half-read form is not left in loading mode.
  struct LoadingDone {
    TComponent& root;
    ~LoadingDone() {
      root.FLoading = false;
      for (int i = 0; i < root.ComponentCount(); ++i) root.Components(i)->FLoading = false;
    }
  } done{root};
  ReadProperties(root, node, context);
  ReadChildren(root, root, node, context);
  // Fixups run after every component exists and sits in its field, while FLoading is still set.
  for (auto& fixup : context.fixups) fixup();
  root.FLoading = false;
  for (int i = 0; i < root.ComponentCount(); ++i) root.Components(i)->FLoading = false;
  // Loaded runs only after every FLoading flag is cleared: the root first, then the owned
  // components in ownership order.
  root.Loaded();
  for (int i = 0; i < root.ComponentCount(); ++i) root.Components(i)->Loaded();
}

std::string WriteComponentText(const TComponent& component) {
  std::string out;
  WriteComponent(component, 0, out);
  return out;
}

}  // namespace kx
