#include "model/ProjectData.h"

#include "model/ModelClipboard.h"
#include "model/SetData.h"

#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace ProjectDataDetail
{
std::atomic<bool> g_cover_write_fault { false };

// A plain file name: not empty, not "." or "..", and no folder separator in it.
bool IsPlainFileName(const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsAnyOf("/\\");
}

// The file named name directly inside folder, or none when name is not a plain file name.
juce::File ChildInside(const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || !IsPlainFileName(name))
        return {};
    return folder.getChildFile(name);
}

bool IsEmptyFolder(const juce::File& folder)
{
    return folder.isDirectory()
           && folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*") == 0
           && folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, ".*") == 0;
}

void RenameBackups(const juce::File& folder, const juce::String& newBase)
{
    juce::Array<juce::File> children;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        children.add(entry.getFile());
    for (const auto& child : children)
    {
        if (child.isSymbolicLink())
            continue;
        if (child.isDirectory())
        {
            RenameBackups(child, newBase);
            continue;
        }
        const auto name = child.getFileName();
        const int at = name.lastIndexOf(".song");
        if (!name.endsWith(".backup") || at < 0)
            continue;
        const auto renamed = ChildInside(folder, newBase + ".song" + name.substring(at + 5));
        if (renamed == juce::File() || renamed == child)
            continue;
        if (renamed.exists() || !child.moveFileTo(renamed))
            LogSessionMessage("Cannot rename the backup \"" + child.getFullPathName() + "\"",
                              "ProjectData::RenameSongFiles()");
    }
}
} // namespace ProjectDataDetail

ProjectData::ProjectData()
    : juce::ThreadPoolJob("Project"),
      clipboard(std::make_unique<ModelClipboard>()),
      draggingClipboard(std::make_unique<ModelClipboard>())
{
}

void ProjectData::CreateSet()
{
    set = new SetData();
}

SetData* ProjectData::GetSet() const
{
    return set.get();
}

ProjectData::~ProjectData()
{
    WorkerThreadPool* pool = nullptr;
    {
        const juce::ScopedLock sl(imageLock);
        pool = imagePool;
    }
    if (pool != nullptr)
        pool->RemoveJob(this);
}

juce::String ProjectData::GetCoverImageName() { return "cover.png"; }
juce::String ProjectData::GetHideNameMarkerName() { return "hide_song_name"; }

juce::File ProjectData::GetSongFolder(const juce::File& songFile)
{
    const auto path = songFile.getFullPathName();
    if (path.isEmpty() || !juce::File::isAbsolutePath(path) || !ProjectDataDetail::IsPlainFileName(songFile.getFileName()))
        return {};
    const auto folder = songFile.getParentDirectory();
    if (folder == songFile || folder.getParentDirectory() == folder) // no song lives in a root folder
        return {};
    return folder;
}

bool ProjectData::SetSongNameShown(const juce::File& songFile, bool shown)
{
    const auto marker = ProjectDataDetail::ChildInside(GetSongFolder(songFile), GetHideNameMarkerName());
    if (marker == juce::File() || !songFile.existsAsFile())
    {
        LogSessionMessage("No song folder for \"" + songFile.getFullPathName() + "\"", "ProjectData::SetSongNameShown()");
        return false;
    }
    if (shown)
    {
        if (marker.existsAsFile() && !marker.deleteFile())
            LogSessionMessage("Cannot delete \"" + marker.getFullPathName() + "\"", "ProjectData::SetSongNameShown()");
        return !marker.exists();
    }
    if (marker.isDirectory())
    {
        LogSessionMessage("A folder is in the way of \"" + marker.getFullPathName() + "\"", "ProjectData::SetSongNameShown()");
        return false;
    }
    if (!marker.existsAsFile() && !marker.create())
    {
        LogSessionMessage("Cannot create \"" + marker.getFullPathName() + "\"", "ProjectData::SetSongNameShown()");
        return false;
    }
    return true;
}

bool ProjectData::IsSongNameShown(const juce::File& songFile)
{
    const auto marker = ProjectDataDetail::ChildInside(GetSongFolder(songFile), GetHideNameMarkerName());
    return marker == juce::File() || !marker.exists();
}

bool ProjectData::RenameSongFiles(const juce::File& oldFile, const juce::File& newFileOrFolder,
                                  const juce::File& openSongFile)
{
    const juce::String where = "ProjectData::RenameSongFiles()";
    const auto oldFolder = GetSongFolder(oldFile);
    if (oldFolder == juce::File() || !oldFile.existsAsFile())
        return false;
    if (openSongFile != juce::File() && openSongFile == oldFile)
        return false; // the open song is not moved

    const bool toFolder = newFileOrFolder.isDirectory();
    const auto target = toFolder ? newFileOrFolder : GetSongFolder(newFileOrFolder);
    const auto newName = toFolder ? oldFile.getFileName() : newFileOrFolder.getFileName();
    if (target == juce::File() || !juce::File::isAbsolutePath(target.getFullPathName())
        || !ProjectDataDetail::IsPlainFileName(newName) || target.isAChildOf(oldFolder))
    {
        LogSessionMessage("Refused to move \"" + oldFile.getFullPathName() + "\" to \""
                              + newFileOrFolder.getFullPathName() + "\"", where);
        return false;
    }

    if (target != oldFolder)
    {
        if (target.exists() && !ProjectDataDetail::IsEmptyFolder(target))
        {
            LogSessionMessage("\"" + target.getFullPathName() + "\" exists already", where);
            return false;
        }
        if (!oldFolder.moveFileTo(target))
        {
            LogSessionMessage("Cannot move \"" + oldFolder.getFullPathName() + "\" to \"" + target.getFullPathName() + "\"", where);
            return false;
        }
    }

    const auto movedSong = target.getChildFile(oldFile.getFileName());
    const auto newSong = target.getChildFile(newName);
    if (movedSong != newSong && !movedSong.moveFileTo(newSong))
        LogSessionMessage("Cannot rename \"" + movedSong.getFullPathName() + "\"", where);

    // Backups keep their own folder; only their names change, built from the file name alone.
    // Linked folders are not entered, so nothing outside the song's folder is renamed.
    ProjectDataDetail::RenameBackups(target, newSong.getFileNameWithoutExtension());
    return true;
}

ProjectData::CoverSize ProjectData::FitCoverSize(int width, int height, int maxWidth, int maxHeight)
{
    CoverSize size { juce::jmax(1, width), juce::jmax(1, height) };
    const double limitW = juce::jmax(1, juce::jmin(size.width, maxWidth > 0 ? maxWidth : size.width));
    const double limitH = juce::jmax(1, juce::jmin(size.height, maxHeight > 0 ? maxHeight : size.height));
    const double scale = juce::jmin(1.0, limitW / size.width, limitH / size.height);
    if (scale < 1.0)
    {
        size.width = juce::jmax(1, juce::roundToInt(size.width * scale));
        size.height = juce::jmax(1, juce::roundToInt(size.height * scale));
    }
    return size;
}

void ProjectData::SetCoverWriteFaultForTesting(bool shouldFail) { ProjectDataDetail::g_cover_write_fault = shouldFail; }

bool ProjectData::StoreSongCoverImage(const juce::File& songFile, const juce::File& picture, int maxWidth,
                                      int maxHeight, juce::ThreadPoolJob* job)
{
    const juce::String where = "ProjectData::StoreSongCoverImage()";
    const auto stopping = [job] { return job != nullptr && job->shouldExit(); };
    const auto cover = ProjectDataDetail::ChildInside(GetSongFolder(songFile), GetCoverImageName());
    if (cover == juce::File() || !songFile.existsAsFile() || !picture.existsAsFile() || stopping())
        return false;

    juce::Image image;
    if (job != nullptr)
    {
        const juce::MessageManagerLock mml(job);
        if (!mml.lockWasGained())
            return false;
        image = juce::ImageFileFormat::loadFrom(picture);
    }
    else
    {
        image = juce::ImageFileFormat::loadFrom(picture);
    }
    if (!image.isValid())
    {
        LogSessionMessage("Cannot read the picture \"" + picture.getFullPathName() + "\"", where);
        return false;
    }
    if (stopping())
        return false;

    const auto size = FitCoverSize(image.getWidth(), image.getHeight(), maxWidth, maxHeight);
    if (size.width != image.getWidth() || size.height != image.getHeight())
        image = image.rescaled(size.width, size.height, juce::Graphics::highResamplingQuality);
    if (!image.isValid() || stopping())
        return false;

    // The new cover goes to a temporary file beside the old one and replaces it once complete.
    juce::TemporaryFile temp(cover, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        juce::FileOutputStream out(temp.getFile(), 16384);
        juce::PNGImageFormat png;
        written = out.openedOk() && !ProjectDataDetail::g_cover_write_fault.load() && png.writeImageToStream(image, out);
        if (written)
        {
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    if (!written || !temp.overwriteTargetFileWithTemporary())
    {
        LogSessionMessage("Cannot write \"" + cover.getFullPathName() + "\"", where);
        return false;
    }
    return true;
}

void ProjectData::SetSongImage(const juce::File& songFile, const juce::File& picture, int maxWidth, int maxHeight,
                               WorkerThreadPool& pool)
{
    WorkerThreadPool* previousPool = nullptr;
    {
        const juce::ScopedLock sl(imageLock);
        previousPool = imagePool;
    }
    if (previousPool != nullptr && previousPool != &pool)
        previousPool->RemoveJob(this);
    {
        const juce::ScopedLock sl(imageLock);
        imageSongFile = songFile;
        imageSource = picture;
        imageMaxWidth = maxWidth;
        imageMaxHeight = maxHeight;
        imagePool = &pool;
    }
    pool.RunJob(this, "Loading Image", false, false);
}

juce::ThreadPoolJob::JobStatus ProjectData::runJob()
{
    juce::File songFile, picture;
    int maxWidth = 0, maxHeight = 0;
    {
        const juce::ScopedLock sl(imageLock);
        songFile = imageSongFile;
        picture = imageSource;
        maxWidth = imageMaxWidth;
        maxHeight = imageMaxHeight;
    }
    StoreSongCoverImage(songFile, picture, maxWidth, maxHeight, this);
    return jobHasFinished;
}
