// Owners of toolkit objects, for the layer's own sources.
#pragma once

#include <gtk/gtk.h>

namespace plat {

/// Owns a top-level widget and destroys it (with its children) when it goes.
class WidgetOwner {
 public:
  explicit WidgetOwner(GtkWidget* widget = nullptr) : widget_(widget) {}
  ~WidgetOwner() { reset(); }
  WidgetOwner(const WidgetOwner&) = delete;
  WidgetOwner& operator=(const WidgetOwner&) = delete;
  GtkWidget* get() const { return widget_; }
  void reset(GtkWidget* widget = nullptr) {
    if (widget_) gtk_widget_destroy(widget_);
    widget_ = widget;
  }

 private:
  GtkWidget* widget_;
};

/// Owns one reference of a GObject (a pixel buffer, say); nullptr is the empty value.
template <typename T>
class ObjectRef {
 public:
  explicit ObjectRef(T* object = nullptr) : object_(object) {}
  ~ObjectRef() { reset(); }
  ObjectRef(ObjectRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      reset(other.object_);
      other.object_ = nullptr;
    }
    return *this;
  }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  T* get() const { return object_; }
  void reset(T* object = nullptr) {
    if (object_) g_object_unref(object_);
    object_ = object;
  }

 private:
  T* object_;
};

}  // namespace plat
