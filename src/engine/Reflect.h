#pragma once
// Type registry: components and plain records declare their fields and operations by the
// names the game uses, so scene data can create them, set fields, bind buttons to operations,
// clone them (with references remapped) and dump them.
//
//   void Manager::reflect(engine::TypeBuilder<Manager>& t) {
//     t.field("timeText", &Manager::timeText).op("CheckSound", &Manager::CheckSound);
//   }
//   registry.addComponent<Manager>("Manager");
//
// Field types: bool, int, 64-bit int, float, std::string, Vec2, Vec3, Color, registered enums, Ref<Node>,
// Ref<any component>, std::shared_ptr<Sprite|SoundClip|TextAsset>, records (types with a static
// reflect), std::optional of a plain value (null when absent), and std::vector of any of these.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Json.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/Resources.h"

namespace engine {

/// A scene-data error: what went wrong with which field. The loader adds file and node path.
struct SceneError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// What reading a field needs: resources, and references resolved after all nodes exist.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  virtual Resources* resources() = 0;
  /// Queues a reference for resolution once the whole scene is built. `resolve` is called
  /// with the referenced node (nullptr for a reference to nothing); it throws SceneError when
  /// the node lacks what the field needs.
  virtual void deferReference(const Json& value, std::function<void(Node*)> resolve) = 0;
  /// Where reading is: "node 'a/b'", "component 'Image'", "field 'sprite'", "[2]". Pushed and
  /// popped by the readers; an exception leaves it pointing at the failing value.
  std::vector<std::string> location;
};

/// Maps originals to copies during a clone; anything not in the map stays as it is.
class CloneMap {
 public:
  void add(const Object* from, Object* to) { map_[from] = to; }
  template <class T>
  T* remap(T* p) const {
    auto it = map_.find(p);
    return it == map_.end() ? p : static_cast<T*>(it->second);
  }

 private:
  std::unordered_map<const Object*, Object*> map_;
};

/// Writes a reference in dumps: the node's path.
Json refToJson(const Node* node);

template <class E>
struct EnumNames;  // specialise: static constexpr const char* names[] = {...}; values 0..N-1

struct FieldInfo {
  std::string name;
  std::function<void(void* object, const Json& value, LoadContext& ctx)> read;  // throws SceneError
  std::function<Json(const void* object)> write;
  std::function<void(const void* from, void* to, const CloneMap& map)> copy;
};

struct OpInfo {
  enum class Arg { None, Bool, Int, Float, String };
  std::string name;
  Arg arg = Arg::None;
  std::function<void(void* object, const Json& arg)> invoke;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> createComponent;  // empty for records
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  const FieldInfo* field(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OpInfo* op(std::string_view n) const {
    for (auto& o : ops)
      if (o.name == n) return &o;
    return nullptr;
  }
};

// --- codecs ------------------------------------------------------------------------------
template <class T, class = void>
struct FieldCodec;  // read(Json, T&, ctx), write(const T&) -> Json, copy(const T&, T&, map)

template <class T>
concept Record = requires {
  T::reflect;
}
&&!std::is_base_of_v<Component, T>;

template <class T>
const TypeInfo& recordInfo();

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class M, class C>
  requires std::is_base_of_v<C, T> TypeBuilder& field(const char* name, M C::*member) {
    info_.fields.push_back(
        FieldInfo{name,
                  [member](void* o, const Json& v, LoadContext& ctx) {
                    FieldCodec<M>::read(v, static_cast<T*>(o)->*member, ctx);
                  },
                  [member](const void* o) { return FieldCodec<M>::write(static_cast<const T*>(o)->*member); },
                  [member](const void* from, void* to, const CloneMap& map) {
                    FieldCodec<M>::copy(static_cast<const T*>(from)->*member, static_cast<T*>(to)->*member, map);
                  }});
    return *this;
  }
  /// A field with custom accessors (engine components whose state is private).
  template <class V>
  TypeBuilder& property(const char* name, V (T::*getter)() const, void (T::*setter)(V)) {
    using D = std::decay_t<V>;
    info_.fields.push_back(
        FieldInfo{name,
                  [getter, setter](void* o, const Json& v, LoadContext& ctx) {
                    D value = (static_cast<T*>(o)->*getter)();
                    FieldCodec<D>::read(v, value, ctx);
                    (static_cast<T*>(o)->*setter)(value);
                  },
                  [getter](const void* o) { return FieldCodec<D>::write((static_cast<const T*>(o)->*getter)()); },
                  [getter, setter](const void* from, void* to, const CloneMap& map) {
                    D value = (static_cast<T*>(to)->*getter)();
                    FieldCodec<D>::copy((static_cast<const T*>(from)->*getter)(), value, map);
                    (static_cast<T*>(to)->*setter)(value);
                  }});
    return *this;
  }
  TypeBuilder& op(const char* name, void (T::*fn)()) {
    info_.ops.push_back({name, OpInfo::Arg::None, [fn](void* o, const Json&) { (static_cast<T*>(o)->*fn)(); }});
    return *this;
  }
  template <class A>
  TypeBuilder& op(const char* name, void (T::*fn)(A)) {
    using D = std::decay_t<A>;
    OpInfo::Arg kind;
    if constexpr (std::is_same_v<D, bool>) kind = OpInfo::Arg::Bool;
    else if constexpr (std::is_same_v<D, int>) kind = OpInfo::Arg::Int;
    else if constexpr (std::is_same_v<D, float>) kind = OpInfo::Arg::Float;
    else if constexpr (std::is_same_v<D, std::string>) kind = OpInfo::Arg::String;
    else static_assert(sizeof(D) == 0, "operation argument must be bool, int, float or string");
    info_.ops.push_back({name, kind, [fn](void* o, const Json& a) { (static_cast<T*>(o)->*fn)(a.get<D>()); }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

class TypeRegistry {
 public:
  /// The process-wide registry.
  static TypeRegistry& global();

  template <class T>
  const TypeInfo& addComponent(const char* name) {
    static_assert(std::is_base_of_v<Component, T>);
    if (auto* existing = find(typeid(T))) return *existing;
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = typeid(T);
    info->createComponent = [] { return std::unique_ptr<Component>(new T()); };
    TypeBuilder<T> b(*info);
    T::reflect(b);
    return add(std::move(info));
  }
  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index type) const;
  std::vector<const TypeInfo*> all() const;

 private:
  const TypeInfo& add(std::unique_ptr<TypeInfo> info);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::map<std::string, const TypeInfo*, std::less<>> byName_;
  std::map<std::type_index, const TypeInfo*> byType_;
};

template <class T>
const TypeInfo& recordInfo() {
  static const TypeInfo info = [] {
    TypeInfo i;
    i.type = typeid(T);
    TypeBuilder<T> b(i);
    T::reflect(b);
    return i;
  }();
  return info;
}

/// Reads every field present in `object` (a JSON object) into `target` of type `info`.
/// Unknown keys are errors; keys in `ignored` are skipped. Throws SceneError naming the field.
void readFields(const TypeInfo& info, void* target, const Json& object, LoadContext& ctx,
                std::initializer_list<std::string_view> ignored = {});
Json writeFields(const TypeInfo& info, const void* source);
void copyFields(const TypeInfo& info, const void* from, void* to, const CloneMap& map);

// --- codec implementations ---------------------------------------------------------------
[[noreturn]] void throwFieldType(const char* expected, const Json& got);

template <>
struct FieldCodec<bool> {
  static void read(const Json& v, bool& out, LoadContext&) {
    if (!v.is_boolean()) throwFieldType("a bool", v);
    out = v.get<bool>();
  }
  static Json write(bool v) { return v; }
  static void copy(bool from, bool& to, const CloneMap&) { to = from; }
};
int readInt(const Json& v);
float readFloat(const Json& v);
template <>
struct FieldCodec<int> {
  static void read(const Json& v, int& out, LoadContext&) { out = readInt(v); }
  static Json write(int v) { return v; }
  static void copy(int from, int& to, const CloneMap&) { to = from; }
};
template <>
struct FieldCodec<std::int64_t> {
  static void read(const Json& v, std::int64_t& out, LoadContext&) {
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX))
      throwFieldType("a 64-bit integer", v);
    out = v.get<std::int64_t>();
  }
  static Json write(std::int64_t v) { return v; }
  static void copy(std::int64_t from, std::int64_t& to, const CloneMap&) { to = from; }
};
template <>
struct FieldCodec<float> {
  static void read(const Json& v, float& out, LoadContext&) { out = readFloat(v); }
  static Json write(float v) { return v; }
  static void copy(float from, float& to, const CloneMap&) { to = from; }
};
template <>
struct FieldCodec<std::string> {
  static void read(const Json& v, std::string& out, LoadContext&) {
    if (!v.is_string()) throwFieldType("a string", v);
    out = v.get<std::string>();
  }
  static Json write(const std::string& v) { return v; }
  static void copy(const std::string& from, std::string& to, const CloneMap&) { to = from; }
};
void readFloats(const Json& v, float* out, int n, const char* expected);
template <>
struct FieldCodec<Vec2> {
  static void read(const Json& v, Vec2& out, LoadContext&) { readFloats(v, &out.x, 2, "[x, y]"); }
  static Json write(Vec2 v) { return Json::array({v.x, v.y}); }
  static void copy(Vec2 from, Vec2& to, const CloneMap&) { to = from; }
};
template <>
struct FieldCodec<Vec3> {
  static void read(const Json& v, Vec3& out, LoadContext&) { readFloats(v, &out.x, 3, "[x, y, z]"); }
  static Json write(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
  static void copy(Vec3 from, Vec3& to, const CloneMap&) { to = from; }
};
/// Colours: [r, g, b, a] in 0..1 or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
  static void read(const Json& v, Color& out, LoadContext&);
  static Json write(Color v) { return Json::array({v.r, v.g, v.b, v.a}); }
  static void copy(Color from, Color& to, const CloneMap&) { to = from; }
};

/// A constant kept as JSON (button arguments).
template <>
struct FieldCodec<Json> {
  static void read(const Json& v, Json& out, LoadContext&) { out = v; }
  static Json write(const Json& v) { return v; }
  static void copy(const Json& from, Json& to, const CloneMap&) { to = from; }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void read(const Json& v, E& out, LoadContext&) {
    const auto& names = EnumNames<E>::names;
    if (v.is_string()) {
      for (std::size_t i = 0; i < std::size(names); ++i)
        if (v.get<std::string>() == names[i]) {
          out = static_cast<E>(i);
          return;
        }
    } else if (long long i = 0; fitsInteger(v, 0, static_cast<long long>(std::size(names)) - 1, &i)) {
      out = static_cast<E>(i);
      return;
    }
    std::string expected = "one of";
    for (auto* n : names) expected += std::string(" ") + n;
    throwFieldType(expected.c_str(), v);
  }
  static Json write(E v) {
    const auto i = static_cast<std::size_t>(v);
    return i < std::size(EnumNames<E>::names) ? Json(EnumNames<E>::names[i]) : Json(static_cast<long long>(i));
  }
  static void copy(E from, E& to, const CloneMap&) { to = from; }
};

/// References: a '/'-separated node path from the scene root ("Canvas/gameMenu/bucket"),
/// "@id" for a node with that id, or null. For a component type, the first such
/// component on the node.
template <class T>
struct FieldCodec<Ref<T>> {
  static void read(const Json& v, Ref<T>& out, LoadContext& ctx) {
    out = nullptr;
    Ref<T>* target = &out;
    ctx.deferReference(v, [target](Node* node) {
      if (!node) {
        *target = nullptr;
        return;
      }
      if constexpr (std::is_same_v<T, Node>) {
        *target = node;
      } else {
        T* c = node->getComponent<T>();
        if (!c) throw SceneError("node '" + node->path() + "' has no component of the referenced type");
        *target = c;
      }
    });
  }
  static Json write(const Ref<T>& v) {
    if constexpr (std::is_same_v<T, Node>) return refToJson(v.get());
    else return refToJson(v ? &v->node() : nullptr);
  }
  static void copy(const Ref<T>& from, Ref<T>& to, const CloneMap& map) { to = map.remap(from.get()); }
};

std::shared_ptr<Sprite> readSprite(const Json& v, LoadContext& ctx);
std::shared_ptr<SoundClip> readSound(const Json& v, LoadContext& ctx);
std::shared_ptr<TextAsset> readText(const Json& v, LoadContext& ctx);
std::shared_ptr<Texture> readTexture(const Json& v, LoadContext& ctx);

/// Sprites, sounds and texts: the resource path, or null. A missing resource is an error.
template <>
struct FieldCodec<std::shared_ptr<Sprite>> {
  static void read(const Json& v, std::shared_ptr<Sprite>& out, LoadContext& ctx) { out = readSprite(v, ctx); }
  static Json write(const std::shared_ptr<Sprite>& v) { return v ? Json(v->path) : Json(nullptr); }
  static void copy(const std::shared_ptr<Sprite>& from, std::shared_ptr<Sprite>& to, const CloneMap&) { to = from; }
};
template <>
struct FieldCodec<std::shared_ptr<SoundClip>> {
  static void read(const Json& v, std::shared_ptr<SoundClip>& out, LoadContext& ctx) { out = readSound(v, ctx); }
  static Json write(const std::shared_ptr<SoundClip>& v) { return v ? Json(v->path) : Json(nullptr); }
  static void copy(const std::shared_ptr<SoundClip>& from, std::shared_ptr<SoundClip>& to, const CloneMap&) {
    to = from;
  }
};
template <>
struct FieldCodec<std::shared_ptr<TextAsset>> {
  static void read(const Json& v, std::shared_ptr<TextAsset>& out, LoadContext& ctx) { out = readText(v, ctx); }
  static Json write(const std::shared_ptr<TextAsset>& v) { return v ? Json(v->path) : Json(nullptr); }
  static void copy(const std::shared_ptr<TextAsset>& from, std::shared_ptr<TextAsset>& to, const CloneMap&) {
    to = from;
  }
};

/// A value that may be absent: null in scene data and dumps.
template <class T>
struct FieldCodec<std::optional<T>> {
  static void read(const Json& v, std::optional<T>& out, LoadContext& ctx) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    T value{};
    FieldCodec<T>::read(v, value, ctx);
    out = std::move(value);
  }
  static Json write(const std::optional<T>& v) { return v ? FieldCodec<T>::write(*v) : Json(nullptr); }
  static void copy(const std::optional<T>& from, std::optional<T>& to, const CloneMap&) { to = from; }
};

template <>
struct FieldCodec<std::shared_ptr<Texture>> {
  static void read(const Json& v, std::shared_ptr<Texture>& out, LoadContext& ctx) { out = readTexture(v, ctx); }
  /// A picture made at run time has no path and is written as null.
  static Json write(const std::shared_ptr<Texture>& v) {
    return v && !v->path().empty() ? Json(v->path()) : Json(nullptr);
  }
  static void copy(const std::shared_ptr<Texture>& from, std::shared_ptr<Texture>& to, const CloneMap&) { to = from; }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void read(const Json& v, std::vector<T>& out, LoadContext& ctx) {
    if (!v.is_array()) throwFieldType("a list", v);
    out.clear();
    out.resize(v.size());  // references point into this storage: no reallocation afterwards
    for (std::size_t i = 0; i < v.size(); ++i) {
      ctx.location.push_back("[" + std::to_string(i) + "]");
      FieldCodec<T>::read(v[i], out[i], ctx);
      ctx.location.pop_back();  // left in place on a throw: the error names the element
    }
  }
  static Json write(const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(FieldCodec<T>::write(e));
    return a;
  }
  static void copy(const std::vector<T>& from, std::vector<T>& to, const CloneMap& map) {
    to.clear();
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) FieldCodec<T>::copy(from[i], to[i], map);
  }
};

template <Record T>
struct FieldCodec<T> {
  static void read(const Json& v, T& out, LoadContext& ctx) {
    if (!v.is_object()) throwFieldType("an object", v);
    readFields(recordInfo<T>(), &out, v, ctx);
  }
  static Json write(const T& v) { return writeFields(recordInfo<T>(), &v); }
  static void copy(const T& from, T& to, const CloneMap& map) { copyFields(recordInfo<T>(), &from, &to, map); }
};

}  // namespace engine
