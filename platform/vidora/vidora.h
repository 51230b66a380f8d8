/* libvidora: decoding and rendering of device streams into the program's windows.

   Results: 0 (VIDORA_OK) is success, a negative value is an error code (VIDORA_ERR_*). Player
   handles are ints above 0 and are never reused within a run; creation answers a negative code on
   failure.

   Threads. Every call may be made from any thread unless it says otherwise; the calls that attach a
   window or save a snapshot belong to the program's UI thread (the thread of the Qt application
   object). A call on an unknown or closed handle answers VIDORA_ERR_HANDLE and touches nothing.
   ClosePlaybackSession waits until every other call running on that handle has returned, so a
   thread may keep feeding a handle while another closes it: its later calls answer
   VIDORA_ERR_HANDLE. UninitializeVidora closes every player left.

   Each player owns one decode thread. PlaybackMediaFrame copies the frame into the player's bounded
   queue and returns at once; decoding (libavcodec) and scaling to the output widget's current size
   (libyuv; libswscale for layouts other than I420) run on the decode thread; the UI thread only
   paints the newest picture. While the widget cannot be seen (hidden, also through an ancestor, or
   in a minimised window) its pictures are decoded but not scaled; shown again, it gets the newest.
   A picture replaced before the widget painted it counts as dropped.

   Presentation. Live (SetSyncPlayback 0): a picture is shown as soon as it is decoded; when frames
   arrive in bursts they are spread at the stream's own frame interval, but no picture is held back
   longer than the SetDelaytime delay after it was fed. Playback (1), queued feed: the frame time is a
   due time on the 32-bit millisecond clock (timeGetTime); distances from the first frame are divided
   by the SetPlaybackRate rate; a picture late by more than VIDORA_LATE_REANCHOR_MS re-anchors the
   clock at itself instead of rushing the pictures behind it; a negative or zero rate shows pictures
   as they come. Direct feed: the time is the record's own time stamp and the caller paces; pictures
   are shown at once. The audio of a frame goes to the sound output when its picture is shown.

   Callbacks. Decode callbacks run on the player's decode thread; draw and paint callbacks on the UI
   thread, inside the output widget's paint event, with a QPainter* valid during the call. A callback
   must not call ClosePlaybackSession or UninitializeVidora, and a decode callback must not wait for
   the UI thread. */
#ifndef VIDORA_VIDORA_H
#define VIDORA_VIDORA_H

#if defined(VIDORA_BUILDING_LIBRARY)
#define VIDORA_API __attribute__((visibility("default")))
#else
#define VIDORA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VIDORA_OK = 0,
    VIDORA_ERR_NOT_INITIALIZED = -1, /* the library is not running */
    VIDORA_ERR_HANDLE = -2,          /* unknown or closed player handle */
    VIDORA_ERR_ARGUMENT = -3,        /* a value out of range, a null pointer where data is needed */
    VIDORA_ERR_QUEUE_FULL = -4,      /* the frame was refused: the player's queue is full */
    VIDORA_ERR_NO_PICTURE = -5,      /* nothing decoded yet (snapshot, statistics) */
    VIDORA_ERR_FILE = -6,            /* the snapshot file could not be written */
    VIDORA_ERR_NO_SOUND = -7,        /* no audio in the stream, or no output device */
    VIDORA_ERR_THREAD = -8,          /* a call that needs the UI thread came from another one, or a
                                        player was closed from its own callback */
    VIDORA_ERR_NOT_AVAILABLE = -9,   /* a statistic that has no value yet */
    VIDORA_ERR_KIND = -10,           /* the call does not apply to this kind of player */
    VIDORA_ERR_UNDECODABLE = -11,    /* the stream gives no picture (error callback) */
};

/* Video codec ids (the program's): the first creation argument. Any other value, 0 included, leaves
   the codec to the bitstream. The codec announced is always confirmed from the bitstream's start
   codes; a stream that carries the other codec is decoded as what it carries. */
enum {
    VIDORA_VIDEO_MPEG4 = 1, /* MPEG-4 Part 2 elementary stream */
    VIDORA_VIDEO_H264 = 2,  /* H.264 Annex B elementary stream */
};

/* Audio kinds (the fourth creation argument): VIDORA_AUDIO_KIND_ALAW forces G.711 A-law; any other
   value takes the codec from the audio codec argument. */
enum {
    VIDORA_AUDIO_KIND_CODEC = 1,
    VIDORA_AUDIO_KIND_ALAW = 4,
};

/* Audio codec ids (the program's; the eighth creation argument), with VIDORA_AUDIO_AMR_WIDE_BAND
   or-ed in for AMR wide band. 0 and 4 are IMA ADPCM (blocks with the 16- or 8-byte block header of
   the record format, or bare nibbles that continue the previous block's state), 6 AMR in the storage
   format (narrow band 8000 Hz, wide band 16000 Hz, mono), 10 G.711 A-law (one code per sample at the
   stream's rate), anything else linear PCM of the creation's channels, rate and bits (8 or 16). */
enum {
    VIDORA_AUDIO_ADPCM = 4,
    VIDORA_AUDIO_AMR = 6,
    VIDORA_AUDIO_ALAW = 10,
    VIDORA_AUDIO_AMR_WIDE_BAND = 0x100,
};

/* Feed kinds (the last creation argument): what the time argument of PlaybackMediaFrame means. */
enum {
    VIDORA_FEED_QUEUED = 0, /* a due time on the 32-bit millisecond clock */
    VIDORA_FEED_DIRECT = 1, /* the record's own time stamp; the caller paces, pictures show at once */
};

/* SetDecodeCallback slots (its last argument). */
enum {
    VIDORA_DECODE_OWNER = 0,  /* the player's owner */
    VIDORA_DECODE_SLAVES = 1, /* the feed of slave players */
};

/* Kinds passed to the overlay of the program's player: draw (after a new picture) and paint (other
   repaints). The library itself calls the two callbacks below. */
enum {
    VIDORA_PAINT_NEW_PICTURE = 0,
    VIDORA_PAINT_REPAINT = 1,
};

/* A playback picture later than this behind its due time re-anchors the clock. */
#define VIDORA_LATE_REANCHOR_MS 200
/* The default live display delay (SetDelaytime). */
#define VIDORA_DEFAULT_DELAY_MS 150
/* A player queues at most this many bytes of frames. */
#define VIDORA_QUEUE_BYTE_LIMIT (8 * 1024 * 1024)

/* The output window: the program's window handle (its process-wide handle table). */
typedef unsigned int VIDORA_HWND;

/* A decoded picture: I420 (planar Y, then U and V at half width and height, rows without padding),
   length = width * height * 3 / 2 bytes; time is the time argument of the frame it came from.
   The picture is valid during the call only. Runs on the decode thread. */
typedef void (*VidoraDecodeCallback)(int handle, const unsigned char* picture, int length, int width,
                                     int height, unsigned int time, void* user);

/* painter is a QPainter* on the output widget, valid during the call; UI thread. */
typedef void (*VidoraDrawCallback)(int handle, void* painter, void* user);

/* Called once, on the decode thread, when the player judges the stream undecodable: no decoder for
   its codec, or a long run of video frames that gave no picture (VIDORA_UNDECODABLE_FRAMES fed to
   the decoder in a row, all failing). Called again only after a picture was decoded since. */
typedef void (*VidoraErrorCallback)(int handle, int code, void* user);
#define VIDORA_UNDECODABLE_FRAMES 50

/* Starts the library; a second call while it runs does nothing. UI thread. */
VIDORA_API int InitializeVidora(void);
/* Closes every player left and stops the library. Safe to call when it never started (answers
   VIDORA_ERR_NOT_INITIALIZED). */
VIDORA_API int UninitializeVidora(void);

/* Creates a stream player. width and height are a hint only: pictures are drawn and saved at their
   decoded size. audioKind, channels, sampleRate and bitsPerSample describe the stream's audio
   (see the audio enums). Answers the handle or a negative code. */
VIDORA_API int CreateRq52StreamPlayer(int videoCodec, int width, int height, int audioKind, int channels,
                                      int sampleRate, int bitsPerSample, int audioCodec, int feedKind);
/* Creates a player fed with decoded I420 pictures of this size (PlaybackYuvFrame); reserved must be
   0. Pictures show as they come. */
VIDORA_API int CreateYUV420Player(int width, int height, int reserved);

/* 0 live, 1 playback by time (see Presentation above). */
VIDORA_API int SetSyncPlayback(int handle, int sync);
/* Attaches the player to the output widget of the window handle and draws scaled to its whole
   area (the caller has placed the widget; x, y, width and height are not applied again); window 0
   detaches. UI thread. */
VIDORA_API int SetOutputPosition(int handle, VIDORA_HWND window, int x, int y, int width, int height);
/* Rate of playback presentation; negative rates show pictures as they come. */
VIDORA_API int SetPlaybackRate(int handle, double rate);
/* Pictures are decoded and shown only between StartPlayback and StopPlayback; StopPlayback also
   discards what is queued. Frames fed while stopped are queued. */
VIDORA_API int StartPlayback(int handle);
VIDORA_API int StopPlayback(int handle);
/* Frees the handle: waits for calls running on it, ends the decode thread, closes the sound
   output and detaches the window. Must not be called from one of the player's callbacks. */
VIDORA_API int ClosePlaybackSession(int handle);

/* Copies one frame (video and/or audio) into the player's queue and returns at once. keyFrame is a
   hint; the bitstream decides. A refused frame (VIDORA_ERR_QUEUE_FULL) makes the player skip video
   up to the next key frame, so that no picture decodes against a missing reference. */
VIDORA_API int PlaybackMediaFrame(int handle, const unsigned char* video, int videoLength,
                                  const unsigned char* audio, int audioLength, int keyFrame,
                                  unsigned int time);
/* One I420 picture of the YUV420 player's size; length at least width * height * 3 / 2. */
VIDORA_API int PlaybackYuvFrame(int handle, const unsigned char* picture, int length);

/* Opens (1) or closes (0) the sound output of a stream player. VIDORA_ERR_NO_SOUND when the stream
   has no audio or no output device opens. */
VIDORA_API int EnableSoundPlay(int handle, int enable);
/* Volume 0 (silent) to 100 (as decoded), kept across EnableSoundPlay. */
VIDORA_API int SetSoundPlayVolume(int handle, int volume);
VIDORA_API int GetSoundPlayVolume(int handle, int* volume);

/* Writes the picture shown last, at its decoded size, as an uncompressed 24-bit BMP to a UTF-8
   path. The file is written under a temporary name beside it and renamed, so a failed write leaves
   no half file. VIDORA_ERR_NO_PICTURE before the first picture, VIDORA_ERR_FILE when it cannot be
   written. UI thread or any other. */
VIDORA_API int SaveSnapShot(int handle, const char* path);

/* Pictures shown per second over the last two seconds; VIDORA_ERR_NOT_AVAILABLE before the first. */
VIDORA_API int GetActualFps(int handle);
/* Bits fed per second over the last two seconds; VIDORA_ERR_NOT_AVAILABLE before any frame. */
VIDORA_API int GetPlaybackBitrate(int handle);
/* Counts since creation: pictures decoded, pictures painted by the output widget, and pictures
   replaced before they were painted. Any pointer may be null. */
VIDORA_API int GetPictureCounts(int handle, unsigned int* decoded, unsigned int* painted,
                                unsigned int* dropped);

/* Installs (callback not null) or removes the decode callback of a slot (VIDORA_DECODE_*). */
VIDORA_API int SetDecodeCallback(int handle, VidoraDecodeCallback callback, void* user, int slot);
/* Called after a new picture was painted. UI thread. */
VIDORA_API int SetDrawCallback(int handle, VidoraDrawCallback callback, void* user);
/* Called when the output widget repaints without a new picture. UI thread. */
VIDORA_API int SetVideoWindowPaintCallback(int handle, VidoraDrawCallback callback, void* user);
/* See VidoraErrorCallback. */
VIDORA_API int SetErrorCallback(int handle, VidoraErrorCallback callback, void* user);

/* The live display delay in milliseconds (0 to 5000) for every player; answers VIDORA_OK. */
VIDORA_API int SetDelaytime(int milliseconds);

#ifdef __cplusplus
}
#endif

#endif
