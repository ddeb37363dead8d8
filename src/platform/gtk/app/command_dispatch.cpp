// The page's calls, each handed to the service that answers it.

#include "lib/audio_files.h"
#include "lib/media_source.h"
#include "platform/gtk/app/application.h"
#include "platform/gtk/files/playlist_save.h"
#include "platform/gtk/web/file_dialog.h"

namespace quorl::gtk {

void Application::dispatch(command::Call call, Answer answer) {
  std::visit([&](auto& operation) { handle(std::move(operation), std::move(answer)); }, call);
}

void Application::handle(command::OpenFiles open, Answer answer) {
  openFileDialog(
      window_, open, [this](const std::filesystem::path& file) { localFiles_->allowPicked(file); },
      std::move(answer));
}

void Application::handle(command::OpenFolders, Answer answer) {
  openFolderDialog(window_, std::move(answer));
}

void Application::handle(command::SavePlaylist save, Answer answer) {
  saveFileDialog(window_, {"Queue.m3u8", "M3U8 playlists", "m3u8"},
                 [entries = std::move(save.entries),
                  answer = std::move(answer)](std::optional<std::filesystem::path> file) mutable {
                   if (!file) return answer(Json(nullptr));
                   savePlaylistInBackground(file->string(), std::move(entries), std::move(answer));
                 });
}

void Application::handle(command::ReportNowPlaying report, Answer answer) {
  // The desktop's panel reads the cover it is pointed at: only one the host kept will do.
  if (auto& track = report.nowPlaying.track; track && !covers_->keeps(track->cover)) {
    track->cover.clear();
  }
  if (mediaControls_) mediaControls_->showPage(std::move(report.nowPlaying));
  answer(Json(nullptr));
}

namespace {
// A command that names an upload claims it, so it is kept until the page lets go of it.
void claimNamedUpload(Uploads& uploads, const auto& operation) {
  if constexpr (requires { operation.source.upload; }) {
    if (operation.source.upload) uploads.claim(*operation.source.upload);
  }
}
}  // namespace

void Application::handle(command::AlternativeOf<command::MediaCall> auto operation, Answer answer) {
  if (!engine_) return answer(Error{"the audio engine is not available"});
  claimNamedUpload(*uploads_, operation);
  engine_->call(std::move(operation), std::move(answer));
}

// What the engine plays and the analysis reads. The page names a file by its path, not by its
// local-file URL, and the same scope judges it at the same moment as a request to the server.
// Called on the engine's and the analysis's threads.
Result<FileDescriptor> Application::openSource(const command::MediaSource& source) {
  return openMediaSource(
      source, [files = localFiles_.get()](std::string_view path) { return files->check(path); },
      *uploads_);
}

void Application::handle(command::ReleaseUpload release, Answer answer) {
  uploads_->release(release.upload);
  answer(Json(nullptr));
}

void Application::handle(command::ShowVisualizer show, Answer answer) {
  if (!visualizer_) return answer(Error{"the window is not shown"});
  visualizer_->show(std::move(show));
  answer(Json(nullptr));
}

void Application::handle(command::ResolveKeptFiles resolve, Answer answer) {
  Json files = Json::array();
  for (auto& file : resolveAudioFiles(resolve.paths, "/")) {
    if (localFiles_->check(file.path).decision == LocalFileDecision::Allowed) {
      files.push_back(std::move(file));
    }
  }
  answer(std::move(files));
}

void Application::handle(command::ListAudioFiles list, Answer answer) {
  listings_->start(std::move(list));
  answer(Json(nullptr));
}

void Application::handle(command::DecodeAudioFile decode, Answer answer) {
  if (!analysis_) return answer(Error{"the audio analysis is not available"});
  claimNamedUpload(*uploads_, decode);
  analysis_->call(std::move(decode), std::move(answer));
}

void Application::handle(command::AlternativeOf<command::KeptAnalysisCall> auto operation,
                         Answer answer) {
  if (!keptLookups_) return answer(Error{"the kept analyses are not available"});
  keptLookups_->call(std::move(operation), std::move(answer));
}

void Application::handle(command::AlternativeOf<command::StoreCall> auto operation, Answer answer) {
  stores_->call(std::move(operation), std::move(answer));
}

void Application::handle(command::AlternativeOf<command::ProgramCall> auto operation,
                         Answer answer) {
  answer(services_.commands(std::move(operation)));
}

}  // namespace quorl::gtk
