#pragma once
#include "model/ProcessLoadMeter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class ModelClipboard;
class SetData;
class WorkerThreadPool;

//==============================================================================
// The project: the object through which the graph server reaches the document. It holds the
// open set (made once, when the server initialises), the set file, the global edit mode and the processing-load meter, and carries out the
// file operations on a song's folder: moving a song's files, hiding or showing a song's name and
// storing a picture as the song's cover.
//
// A song lives in a folder of its own. Beside the song file lie "cover.png" (the cover picture),
// an empty "hide_song_name" (the song's name is hidden) and its backups, "*.backup" files next
// to it or in its sub-folders (such as "Backup/<song>.song.<n>.backup").
//
// Every file these operations write, move or delete lies inside the song's folder (or, for a
// move, the folder it is moved to); a name taken from a file on disk never leads outside it.
// Failures answer false and are logged; a failed write leaves the previous file as it was.
//
// Threads: the cover job (runJob) runs on a worker pool thread; everything else runs on the
// caller's thread under the graph server's lock.
class ProjectData : public juce::ThreadPoolJob
{
public:
    ProjectData();
    // Takes the cover job out of the pool it was handed to, waiting for it.
    ~ProjectData() override;

    //==========================================================================
    // Fields.

    // A new, empty set replaces the held one (which is released). Under the graph server's lock.
    void CreateSet();
    // The open set; null before CreateSet.
    SetData* GetSet() const;

    const juce::File& GetSetFile() const { return setFile; }
    void SetSetFile(const juce::File& file) { setFile = file; }

    // The global edit mode; true at first. Any thread.
    bool GetEditMode() const { return editMode.load(); }
    void SetEditMode(bool shouldEdit) { editMode.store(shouldEdit); }

    // The clipboard of the copy, cut, paste, duplicate and clear-clipboard requests, and the one
    // of the dragging requests; both live as long as the project.
    ModelClipboard& GetClipboard() const { return *clipboard; }
    ModelClipboard& GetDraggingClipboard() const { return *draggingClipboard; }

    // Started and stopped by the graph server around each audio block.
    ProcessLoadMeter& GetLoadMeter() { return loadMeter; }
    double GetProcessingLoad() const { return loadMeter.GetLoadPercent(); }

    //==========================================================================
    // Song-folder files.

    static juce::String GetCoverImageName();   // "cover.png"
    static juce::String GetHideNameMarkerName(); // "hide_song_name"

    // The folder that holds the song file, or none (a default File) when the song file is not an
    // absolute path with a proper file name.
    static juce::File GetSongFolder(const juce::File& songFile);

    // Not shown: an empty "hide_song_name" is created in the song's folder; shown: it is deleted
    // when present. Nothing (false) unless the song file exists. True when the marker is as asked
    // afterwards.
    static bool SetSongNameShown(const juce::File& songFile, bool shown);
    // True unless the marker exists.
    static bool IsSongNameShown(const juce::File& songFile);

    // Moves the song's folder and files. Nothing (false) unless the old file exists, when the old
    // file is the open song's file, or when the target folder (newFile when it is a folder, else
    // its parent) exists with content, lies inside the old folder or the new name is not a plain
    // file name. The folder is moved to the target, the song file renamed to newFile's name, and
    // every "*.backup" file in the moved folder or its sub-folders whose name contains ".song"
    // is renamed within its own folder to newFile's name without extension, ".song", and the rest
    // of its name after the last ".song". The caller posts the name and move notices on true.
    static bool RenameSongFiles(const juce::File& oldFile, const juce::File& newFileOrFolder,
                                const juce::File& openSongFile);

    // Stores the picture as the song's cover on the pool (progress text "Loading Image"), scaled
    // down to fit maxWidth x maxHeight (the window scheme's cover limits) keeping its proportions.
    // The pool keeps this job until the project goes.
    void SetSongImage(const juce::File& songFile, const juce::File& picture, int maxWidth, int maxHeight,
                      WorkerThreadPool& pool);

    // The job's work without a pool: loads the picture, scales it and writes "cover.png". A
    // picture that cannot be read, or a write that fails, leaves the existing cover as it was.
    // The stop check is asked between the steps (may be empty). Any thread; the picture is
    // loaded under the message-manager lock when a job is given.
    static bool StoreSongCoverImage(const juce::File& songFile, const juce::File& picture, int maxWidth,
                                    int maxHeight, juce::ThreadPoolJob* job);

    // The picture's size scaled down (never up) to fit the limits, keeping its proportions; at
    // least 1 x 1.
    struct CoverSize
    {
        int width = 0;
        int height = 0;
    };
    static CoverSize FitCoverSize(int width, int height, int maxWidth, int maxHeight);

    // Test seam: when true, cover writes fail after the temporary file is created.
    static void SetCoverWriteFaultForTesting(bool shouldFail);

    JobStatus runJob() override;

private:
    juce::ReferenceCountedObjectPtr<SetData> set;
    juce::File setFile;
    std::atomic<bool> editMode { true };
    ProcessLoadMeter loadMeter;
    std::unique_ptr<ModelClipboard> clipboard;
    std::unique_ptr<ModelClipboard> draggingClipboard;

    juce::CriticalSection imageLock;
    juce::File imageSongFile;
    juce::File imageSource;
    int imageMaxWidth = 0;
    int imageMaxHeight = 0;
    WorkerThreadPool* imagePool = nullptr;

    JUCE_DECLARE_NON_COPYABLE(ProjectData)
};
