#include "platform/gtk/gst/background_threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>

#include "platform/gtk/glib/gobject_ptr.h"

// A GStreamer task pool whose every push is a new thread, lowered before it runs the task.
struct QuorlBackgroundPool {
  GstTaskPool parent;
};
struct QuorlBackgroundPoolClass {
  GstTaskPoolClass parent;
};
G_DEFINE_TYPE(QuorlBackgroundPool, quorl_background_pool, GST_TYPE_TASK_POOL)

namespace quorl::gtk {
namespace {

struct Job {
  GstTaskPoolFunction run;
  gpointer data;
};

void* runLowered(void* raw) {
  const std::unique_ptr<Job> job(static_cast<Job*>(raw));
  // Best effort: a thread left at the usual priority still does its work.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
  job->run(job->data);
  return nullptr;
}

gpointer push(GstTaskPool*, GstTaskPoolFunction run, gpointer data, GError** error) {
  auto job = std::make_unique<Job>(Job{run, data});
  auto thread = std::make_unique<pthread_t>();
  if (const int failed = pthread_create(thread.get(), nullptr, runLowered, job.get())) {
    g_set_error(error, GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "cannot start a thread: %s",
                g_strerror(failed));
    return nullptr;
  }
  job.release();  // runLowered owns it now
  return thread.release();
}

void join(GstTaskPool*, gpointer id) {
  const std::unique_ptr<pthread_t> thread(static_cast<pthread_t*>(id));
  pthread_join(*thread, nullptr);
}

// A task started again without being joined lets go of its earlier thread, which ends alone.
void disposeHandle(GstTaskPool*, gpointer id) {
  const std::unique_ptr<pthread_t> thread(static_cast<pthread_t*>(id));
  pthread_detach(*thread);
}

// Each task is handed to the pool as it is created, before its thread starts.
GstBusSyncReply handOverTasks(GstBus*, GstMessage* message, gpointer pool) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS) return GST_BUS_PASS;
  GstStreamStatusType type{};
  GstElement* owner = nullptr;
  gst_message_parse_stream_status(message, &type, &owner);
  const GValue* object = gst_message_get_stream_status_object(message);
  if (type == GST_STREAM_STATUS_TYPE_CREATE && object && G_VALUE_HOLDS(object, GST_TYPE_TASK)) {
    gst_task_set_pool(GST_TASK(g_value_get_object(object)), GST_TASK_POOL(pool));
  }
  return GST_BUS_PASS;
}

}  // namespace

void runInBackground(GstElement* pipeline) {
  GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
  gpointer pool = gst_object_ref_sink(g_object_new(quorl_background_pool_get_type(), nullptr));
  gst_bus_set_sync_handler(bus.get(), handOverTasks, pool, gst_object_unref);
}

}  // namespace quorl::gtk

// The pool keeps no threads of its own to prepare or clean up.
static void quorl_background_pool_class_init(QuorlBackgroundPoolClass* type) {
  auto* pool = GST_TASK_POOL_CLASS(type);
  pool->prepare = [](GstTaskPool*, GError**) {};
  pool->cleanup = [](GstTaskPool*) {};
  pool->push = quorl::gtk::push;
  pool->join = quorl::gtk::join;
  pool->dispose_handle = quorl::gtk::disposeHandle;
}

static void quorl_background_pool_init(QuorlBackgroundPool*) {}
