// The preparing modal: drawn by the run loop in place of the launcher frame
// while the mod commit runs, with the provider's progress and status and a
// Cancel for a commit that reports progress.
#include "mods_commit.h"

#include <cstring>

#include "launcher_pages.h"

// Draws from a snapshot of the job taken once a frame and answers through the job's cancel flag
// alone. It does not join the worker or read its result; the modal just stops being drawn once the
// run loop has collected the job.
void draw_mod_commit_modal(LauncherModel *, LauncherModCommitJob *job, const LauncherTheme &theme)
{
    if (!job)
        return;
    ImGuiViewport *viewport = ImGui::GetMainViewport();
    draw_launcher_backdrop(viewport->Pos, viewport->Size);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    const float *c0 = theme.colors[0];
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(c0[0], c0[1], c0[2], c0[3]));
    const bool open = ImGui::Begin("Preparing game##launch_commit", nullptr,
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleColor();
    if (open) {
        zel_text_item("Preparing your game...");
        float progress;
        char status[MOD_JOB_TEXT];
        {
            // Both fields are copied under the lock because progress calls may write them during
            // the frame. The lock ends before drawing, so the worker does not wait on ImGui.
            std::lock_guard<std::mutex> lock(job->progress_lock);
            progress = job->progress;
            memcpy(status, job->status, sizeof status);
        }
        // A progress of -1 passes the negated clock instead, which ImGui shows as a moving bar
        // without a fraction; 0.25 fills a quarter.
        ImGui::ProgressBar(progress >= 0.0f ? progress : -(float)ImGui::GetTime(), ImVec2(-FLT_MIN, 12), "");
        ImGui::PushTextWrapPos(0.0f);
        if (status[0])
            zel_text_item(status);
        zel_text_item(job->close_when_done ? "Closing when preparation finishes."
                                           : "Checking and preparing your selected content. Please wait.");
        ImGui::PopTextWrapPos();
        const bool canceled = job->cancel.load();
        if (job->commit_with_progress && !canceled && ImGui::Button("Cancel"))
            job->cancel.store(true);
        // Reads the flag again so that the text appears in the same frame as the click.
        if (job->cancel.load())
            zel_text_item("Canceling preparation...");
    }
    ImGui::End();
}
