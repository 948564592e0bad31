#include "server/RequestVocabulary.h"

const char* const g_data_type_names[g_data_type_count] = {
    "", // 0
    "DT_AUDITION_SOUND", // 1
    "DT_SONG", // 2
    "DT_TRACK", // 3
    "DT_PATTERN", // 4
    "", // 5
    "DT_LOOP_PATTERN_OBSOLETE", // 6
    "DT_NOTE", // 7
    "DT_RACK", // 8
    "DT_RACK_SNAPSHOT", // 9
    "DT_SIGNAL_CHAIN", // 10
    "DT_STREAM_PROCESSOR", // 11
    "DT_AUDIO_EFFECT_CHANNEL", // 12
    "DT_AUDIO_EFFECT_RACK", // 13
    "DT_AUDIO_EFFECT_SIGNAL_CHAIN", // 14
    "DT_AUDIO_EFFECT_STREAM_PROCESSOR", // 15
    "DT_INSTRUMENT_PLUGIN_CATEGORY", // 16
    "DT_AUDIO_EFFECT_PLUGIN_CATEGORY", // 17
    "DT_MIDI_EFFECT_PLUGIN_CATEGORY", // 18
    "DT_INSTRUMENT_PLUGIN", // 19
    "DT_AUDIO_EFFECT_PLUGIN", // 20
    "", // 21
    "DT_MIDI_EFFECT_PLUGIN", // 22
    "DT_SOUND_SEARCH_RESULTS", // 23
    "DT_PLUGIN_LIST", // 24
    "DT_OPTIONS", // 25
    "DT_VST_DIRECTORY", // 26
    "DT_INTERFACE_DESCRIPTIONS", // 27
    "", // 28
    "", // 29
    "", // 30
    "", // 31
    "DT_INPUT_MIXER", // 32
    "DT_AUDIO_OUTPUT_DEVICE", // 33
    "DT_LIVE_CONTROL", // 34
    "DT_LIVE_CONTROL_SURFACE", // 35
    "", // 36
    "", // 37
    "", // 38
    "", // 39
    "", // 40
    "", // 41
    "DT_SCENE", // 42
    "DT_SCENE_SURFACE", // 43
    "DT_GLOBAL", // 44
    "DT_SET", // 45
    "DT_SHARED_PLUGIN", // 46
    "DT_RECENTLY_OPENED_SONGS", // 47
    "DT_FXP", // 48
    "DT_FXB", // 49
    "DT_AUDIO_INPUT_DEVICE", // 50
    "DT_PLUGIN", // 51
    "DT_SIGNAL_CHAIN_BANK", // 52
    "DT_SIGNAL_CHAIN_PROGRAM", // 53
    "DT_PLUGIN_PROGRAM", // 54
    "DT_METRONOME", // 55
    "DT_PATTERN_AUTOMATION_POINT", // 56
    "DT_RACK_AUTOMATION_POINT", // 57
    "DT_PATTERN_AUTOMATION_CURVE", // 58
    "DT_RACK_AUTOMATION_CURVE", // 59
    "DT_GLOBAL_MASTER_RACK", // 60
    "DT_MIDI_EFFECT", // 61
    "DT_AUDIO_EFFECT", // 62
    "DT_GENERATOR", // 63
    "DT_LOOP_MARKER", // 64
    "DT_AUTOMATION_SET", // 65
    "DT_RACK_BANK", // 66
    "DT_AUDIO_FILE_SOUND", // 67
    "DT_AUDIO_FILE_SOUND_CATEGORY", // 68
    "DT_KEYSPLIT", // 69
    "DT_EMBEDDED_PLUGIN_PRESET", // 70
    "DT_EMBEDDED_PATTERN_PRESET", // 71
    "DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY", // 72
    "DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY", // 73
    "DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY", // 74
    "DT_GENRE_SOUND_CATEGORY", // 75
    "DT_POPUP_LESSON", // 76
    "DT_SWING_PRESET", // 77
    "DT_DRUM_SAMPLER", // 78
    "DT_DRUM_SOUND", // 79
    "DT_DRUM_SOUND_STREAM_PROCESSOR", // 80
    "DT_DRUM_KIT", // 81
    "DT_DRUM_AUDIO_FILE_SOUND", // 82
    "DT_DRUM_AUDIO_FILE_SOUND_CATEGORY", // 83
    "DT_STEP_SEQUENCER", // 84
    "DT_MIDI_SEQUENCER", // 85
    "DT_CLIP_SCENE", // 86
    "DT_RECORDING_CALIBRATION", // 87
    "DT_TOOLBAR", // 88
    "DT_DRUM_SOUND_AUTOMATION_CURVE", // 89
    "DT_DRUM_SOUND_AUTOMATION_POINT", // 90
    "", // 91
    "", // 92
    "DT_AUTOSAVE_SONG", // 93
    "DT_LESSON", // 94
    "DT_LESSON_STEP", // 95
    "DT_AUTO_TEST", // 96
    "DT_AUTO_TEST_STEP", // 97
    "DT_TRACK_INSPECTOR", // 98
    "DT_ONSCREEN_MIDI_INPUT", // 99
    "DT_DIALOG", // 100
    "DT_BUFFER_SIZE", // 101
    "DT_AUDIO_EDITOR", // 102
    "DT_MIDI_EDITOR", // 103
    "DT_CONTROLLER_ACTION", // 104
    "DT_SEND_TRACK", // 105
    "DT_SCHEME", // 106
    "DT_DRUM_SOUND_INSTRUMENT", // 107
    "DT_AUDIO_FILE_INSTRUMENT", // 108
    "DT_PRESET_INSTRUMENT", // 109
    "DT_PRESET_INSTRUMENT_SUB_TYPE", // 110
    "DT_DRUM_KIT_INSTRUMENT", // 111
    "DT_DRUM_PATTERN_INSTRUMENT", // 112
    "DT_DIRECTORY", // 113
    "DT_LFO_PRESET", // 114
    "DT_OSC_PRESET", // 115
    "DT_PHRASE_ARP_PRESET", // 116
    "DT_PRESET_COLLETION", // 117
    "DT_DRUM_PATTERN", // 118
    "", // 119
    "DT_TRACK_TEMPLATE", // 120
    "DT_AUDIO_TRACK", // 121
    "DT_AUDITION_DRUM_KIT", // 122
    "DT_INSTRUMENT_SAMPLE_BANK", // 123
    "DT_INSTRUMENT_SAMPLER", // 124
    "DT_RACK_REPEATER_PLUGIN", // 125
    "DT_BLOCK", // 126
    "DT_MPE_NOTE_AUTOMATION_CURVE", // 127
    "DT_MPE_NOTE_AUTOMATION_POINT", // 128
    "DT_MPE_CHANNEL", // 129
    "DT_UNDO_STACK", // 130
    "DT_ABLETON_LINK", // 131
    "DT_COLOR_SCHEME", // 132
    "", // 133
    "DT_NOTE_GRID", // 134
    "DT_DRUM_GRID", // 135
    "", // 136
    "", // 137
    "", // 138
    "DT_INTERNAL_PRESET", // 139
    "", // 140
    "", // 141
    "", // 142
    "", // 143
    "", // 144
    "", // 145
    "", // 146
};

const char* const g_data_function_names[g_data_function_count] = {
    "", // 0
    "DF_UNDO", // 1
    "DF_REDO", // 2
    "", // 3
    "DF_CAN_PASTE", // 4
    "DF_CAN_EDIT", // 5
    "DF_LOAD", // 6
    "DF_UNLOAD", // 7
    "DF_ADD", // 8
    "DF_REMOVE", // 9
    "DF_QUARANTINE", // 10
    "DF_ADD_TO_LIST", // 11
    "DF_REMOVE_ALL", // 12
    "DF_CUT", // 13
    "DF_COPY", // 14
    "", // 15
    "DF_PASTE", // 16
    "DF_DRAGGING_CUT", // 17
    "DF_DRAGGING_COPY", // 18
    "DF_DRAGGING_PASTE", // 19
    "DF_DRAGGING_CLEAR_CLIPBOARD", // 20
    "DF_NAME", // 21
    "DF_DESCRIPTION", // 22
    "DF_LIST_SIZE", // 23
    "DF_IS_SLOT_USED", // 24
    "DF_DOES_PARENT_EXIST", // 25
    "DF_GET_STREAM_PROCESSOR_TYPE", // 26
    "DF_GET_STREAM_PROCESSOR", // 27
    "DF_GENERATOR_INDEX", // 28
    "DF_SELECT", // 29
    "DF_ANY_CHILDREN_SELECTED", // 30
    "DF_SELECT_ALL", // 31
    "DF_DESELECT_ALL", // 32
    "DF_FOCUS", // 33
    "DF_FIND_INDEX_BY_NAME", // 34
    "DF_FIND_INDEX_BY_XY", // 35
    "DF_SELECTED_PATTERNS_ON_SAME_TRACK", // 36
    "DF_APPLY", // 37
    "DF_MOVE", // 38
    "DF_POST_GAIN", // 39
    "DF_PRE_GAIN", // 40
    "DF_SOLO", // 41
    "DF_MUTE", // 42
    "DF_WET_DRY_MIX", // 43
    "DF_BYPASS", // 44
    "DF_PAN", // 45
    "DF_BPM", // 46
    "", // 47
    "DF_MUTE_BY_SOLO", // 48
    "DF_PLUGIN_PARAMETER", // 49
    "DF_LEARN", // 50
    "DF_PLUGIN_REF_COUNT", // 51
    "DF_IS_USED", // 52
    "", // 53
    "DF_TRANSPOSE", // 54
    "DF_TRANSPOSE_RELATIVE", // 55
    "DF_TRANSPOSE_OCTAVE_UP", // 56
    "DF_TRANSPOSE_OCTAVE_DOWN", // 57
    "DF_VELOCITY", // 58
    "DF_VELOCITY_RELATIVE", // 59
    "DF_DEFAULT_VELOCITY", // 60
    "DF_VIEWPORT_NOTE_UPPER_BOUND", // 61
    "DF_VIEWPORT_NOTE_LOWER_BOUND", // 62
    "DF_VIEWPORT_NOTE_LOW", // 63
    "DF_VIEWPORT_NOTE_HIGH", // 64
    "DF_KEYBOARD_CLOSE_SPLIT", // 65
    "DF_KEYBOARD_OPEN_SPLIT", // 66
    "DF_MIDI_INPUT_CHANNEL", // 67
    "DF_MIDI_OUTPUT_CHANNEL", // 68
    "DF_COLOR", // 69
    "DF_PROPERTIES", // 70
    "DF_POSITION_X", // 71
    "DF_POSITION_Y", // 72
    "DF_POSITION_XY", // 73
    "DF_POSITION_RELATIVE", // 74
    "DF_SIZE", // 75
    "DF_SIZE_RELATIVE", // 76
    "DF_DEFAULT_SIZE", // 77
    "DF_VALUE_X", // 78
    "DF_MIDI_INPUT_VU", // 79
    "DF_AUDIO_INPUT_VU", // 80
    "DF_AUDIO_OUTPUT_VU", // 81
    "DF_AUDIO_INPUT_NODE", // 82
    "DF_AUDIO_OUTPUT_NODE", // 83
    "DF_PANIC", // 84
    "DF_LIVE_MODE", // 85
    "DF_FORCE_RIGHT_CLICK", // 86
    "DF_SHOW_PATTERN_EDITOR", // 87
    "DF_SHOW_PLUGIN_EDITOR", // 88
    "", // 89
    "DF_SHOW_SOUND_BROWSER", // 90
    "DF_HIDE_SOUND_BROWSER", // 91
    "DF_CLOSE_SOUND_BROWSER", // 92
    "", // 93
    "DF_SHOW_INSPECTOR", // 94
    "DF_BUILD_VST_SCAN_LIST", // 95
    "DF_SAVE", // 96
    "", // 97
    "DF_SORT", // 98
    "DF_AUDIO_DEVICE_NAME", // 99
    "DF_MIDI_INPUT_DEVICE_NAME", // 100
    "DF_MIDI_OUTPUT_DEVICE_NAME", // 101
    "", // 102
    "DF_VST_SCAN_DIRECTORY", // 103
    "DF_VST_SCAN", // 104
    "DF_IS_NAME_GENERATED", // 105
    "DF_TYPE", // 106
    "", // 107
    "DF_FREEZE", // 108
    "DF_INPUT_CHANNEL", // 109
    "DF_OUTPUT_CHANNEL", // 110
    "DF_MONITOR", // 111
    "", // 112
    "", // 113
    "DF_ARM_RECORD", // 114
    "DF_SNAP_TO_GRID", // 115
    "", // 116
    "", // 117
    "", // 118
    "DF_PLAY_START_MARKER", // 119
    "DF_PLAY_MARKER", // 120
    "DF_VIEWPORT_START", // 121
    "DF_VIEWPORT_END", // 122
    "DF_VIEWPORT_LOWER_BOUND", // 123
    "DF_VIEWPORT_UPPER_BOUND", // 124
    "DF_VIEWPORT_FIT", // 125
    "DF_SELCTED_CHILD_START", // 126
    "DF_SELCTED_CHILD_END", // 127
    "DF_START_REGION", // 128
    "DF_END_REGION", // 129
    "DF_LASSO_START", // 130
    "DF_LASSO_DRAG", // 131
    "DF_LASSO_END", // 132
    "DF_PATTERN_PLAY_START", // 133
    "DF_FIND_NEXT_BY_BEAT", // 134
    "DF_ACTIVE", // 135
    "DF_QUANTIZE", // 136
    "DF_ADAPTIVE_GRID", // 137
    "DF_LAUNCH_BEAT", // 138
    "DF_INSERT_SECTION", // 139
    "DF_REMOVE_SECTION", // 140
    "DF_DUPLICATE", // 141
    "DF_SPLIT", // 142
    "DF_GLUE", // 143
    "DF_RECORD", // 144
    "DF_PLAY", // 145
    "DF_ONSCREEN_QWERTY_MODE", // 146
    "DF_PAUSE", // 147
    "DF_STOP", // 148
    "DF_LOOP", // 149
    "", // 150
    "DF_SEARCH", // 151
    "DF_COMMIT_CHANGE", // 152
    "DF_INTERFACE_SHORT_DESCRIPTION", // 153
    "DF_INTERFACE_LONG_DESCRIPTION", // 154
    "DF_TOOLTIP_MODE", // 155
    "DF_NEXT_ITEM", // 156
    "DF_PREVIOUS_ITEM", // 157
    "DF_STATE_SELECT", // 158
    "DF_SHOW_EDITOR_PREFERENCE", // 159
    "DF_HIDE_EXTRA_CONTROLS", // 160
    "DF_CLOSE", // 161
    "DF_LIST_BOX_DESCRIPTION", // 162
    "DF_LIST_BOX_ITEM_DESCRIPTION", // 163
    "DF_FIRST_VISIBLE_TRACK_INDEX", // 164
    "DF_ZOOM_SELECTED_NOTES_VIEWPORT", // 165
    "DF_SONG_VIEWPORT", // 166
    "DF_SONG_GRID", // 167
    "DF_SERVER_OBJECT", // 168
    "DF_SHOW_SET_LIST", // 169
    "DF_SHOW_SIGNAL_CHAINS_INLINE", // 170
    "DF_SHOW_TRACKS", // 171
    "DF_SHOW_LIVE_CONTROLS", // 172
    "DF_VIEWPORT_ZOOM", // 173
    "DF_PASTE_MARKER", // 174
    "DF_FIND_CONTROL_CODE", // 175
    "DF_LINK", // 176
    "DF_FIND_INDEX_BY_CONTROL_CODE", // 177
    "DF_MINIMIZE", // 178
    "DF_HAS_PLUGIN_EDITOR", // 179
    "DF_RANGE_HIGH_X", // 180
    "DF_RANGE_LOW_X", // 181
    "DF_RANGE_HIGH_Y", // 182
    "DF_RANGE_LOW_Y", // 183
    "DF_SENSITIVITY", // 184
    "DF_VALUE_Y", // 185
    "DF_FIND_INDEX_BY_LATCH", // 186
    "DF_OSCILLATOR_TIME", // 187
    "DF_OSCILLATOR_TYPE", // 188
    "DF_OSCILLATOR_USE_BPM", // 189
    "DF_TRANSPOSE_RESET", // 190
    "DF_ANY_SIBLINGS_SOLO", // 191
    "DF_EDIT_MODE", // 192
    "DF_ANY_OPEN_SLOTS", // 193
    "DF_MIDI_INPUT_DEVICE_SLOT", // 194
    "DF_MIDI_OUTPUT_DEVICE_SLOT", // 195
    "DF_OUTPUT_TARGET", // 196
    "DF_GET_FOCUS_TARGET", // 197
    "DF_CLEAR_CLIPBOARD", // 198
    "DF_CAN_CLEAR_CLIPBOARD", // 199
    "DF_LIBRARY_DIRECTORY", // 200
    "DF_AUDIO_OUTPUT_MAIN", // 201
    "DF_AUDIO_OUTPUT_AUX1", // 202
    "DF_UNLEARN_LIVE_CONTROL_LINK", // 203
    "DF_FIND_INDEX_BY_UID", // 204
    "DF_FIND_BY_UID", // 205
    "DF_LINK_DESCRIPTION", // 206
    "DF_MIDI_ACTIVITY", // 207
    "DF_SHUT_DOWN", // 208
    "DF_ADD_SHARED", // 209
    "DF_BPM_PLUS_ONE", // 210
    "DF_BPM_MINUS_ONE", // 211
    "DF_BPM_TAP_TEMPO", // 212
    "DF_PLAY_TEST_SOUND", // 213
    "DF_OSCILLATOR_OFFSET", // 214
    "DF_OSCILLATOR_USE_SEQUENCER", // 215
    "DF_INVERT", // 216
    "DF_DEFAULT", // 217
    "DF_RESTORE_DEFAULT", // 218
    "DF_RESTORE_DEFAULT_ON_ACTIVATION", // 219
    "DF_AUDIO_INPUT_LEFT", // 220
    "", // 221
    "DF_KEYBOARD_TOGGLE_OPEN_CLOSE_SPLIT", // 222
    "DF_PLAY_BEAT", // 223
    "DF_INTERFACE_VIEW", // 224
    "DF_PARENT_INTERFACE", // 225
    "DF_IS_CAPABLE_OF_DEFAULT", // 226
    "DF_MIDI_CHANNEL", // 227
    "DF_MIDI_BYTE_ONE", // 228
    "DF_MIDI_BYTE_TWO", // 229
    "DF_MIDI_CHANNEL_Y", // 230
    "DF_MIDI_BYTE_ONE_Y", // 231
    "DF_MIDI_BYTE_TWO_Y", // 232
    "DF_TRANSPOSE_SEMITONE_UP", // 233
    "DF_TRANSPOSE_SEMITONE_DOWN", // 234
    "DF_SEND_OSCILLATORS_OUT_DEFAULT", // 235
    "DF_UID", // 236
    "DF_VIEWPORT_MOVE", // 237
    "DF_VIEWPORT_NOTE_MOVE", // 238
    "DF_VIEWPORT_NOTE_ZOOM", // 239
    "DF_SELECTED_LIST_SIZE", // 240
    "DF_PUT_A_BIRD_ON_IT", // 241
    "DF_DEFAULT_SETTINGS_WINDOW", // 242
    "DF_MOVE_NOTE_WINDOW", // 243
    "DF_CHANNEL_STRIP_WINDOW", // 244
    "DF_SIGNAL_CHAIN_ROUTING_WINDOW", // 245
    "DF_KEYSPLIT_SETTINGS_WINDOW", // 246
    "DF_TRANSPOSE_WINDOW", // 247
    "DF_PROGRAM_LIST_WINDOW", // 248
    "DF_TRACK_LIST_WINDOW", // 249
    "DF_SHOW_SONG_LIST_VIEW", // 250
    "DF_SHOW_LOGIN_VIEW", // 251
    "DF_PLAY_PENDING", // 252
    "DF_PLAY_PENDING_BEAT", // 253
    "DF_WAIT_FOR_INPUT", // 254
    "DF_TRANSPORT_OPTIONS", // 255
    "DF_MIXDOWN", // 256
    "DF_MIDI_COMPRESSION_LOW", // 257
    "DF_MIDI_COMPRESSION_HIGH", // 258
    "DF_MIDI_COMPRESSION_RATIO", // 259
    "DF_MIDI_COMPRESSION_FULL_ON", // 260
    "DF_PRE_ROLL", // 261
    "DF_TIME_SIGNATURE_NUMERATOR", // 262
    "DF_TIME_SIGNATURE_DENOMINATOR", // 263
    "DF_GRID_SIZE", // 264
    "DF_USE_TRIPLETS", // 265
    "DF_CENTER_REGION", // 266
    "DF_LOOP_EXPAND", // 267
    "DF_LOOP_CONTRACT", // 268
    "DF_START_POSITION", // 269
    "DF_END_POSITION", // 270
    "DF_LINE_START", // 271
    "DF_CURVE_START", // 272
    "DF_LINE_DRAG", // 273
    "DF_LINE_END", // 274
    "DF_MY_CALVES_ARE_MOOING", // 275
    "DF_SHOW_SONG", // 276
    "DF_BACK", // 277
    "DF_PITCH_WHEEL", // 278
    "DF_MOD_WHEEL", // 279
    "DF_EXPRESSION_PEDAL", // 280
    "DF_SUSTAIN_PEDAL", // 281
    "DF_AFTERTOUCH", // 282
    "DF_TAP_BEAT_RECORD", // 283
    "DF_TAP_MEASURE_RECORD", // 284
    "DF_IS_MASTER_BUS", // 285
    "DF_CLONE", // 286
    "DF_QUANTIZE_STRENGTH", // 287
    "", // 288
    "DF_RECOVER", // 289
    "DF_LEARN_LATCH", // 290
    "DF_UNLEARN_LATCH", // 291
    "DF_MIDI_INPUT_MESSAGE", // 292
    "DF_IS_SELECTED", // 293
    "DF_ADD_OBJECT", // 294
    "DF_MOVE_REGION", // 295
    "DF_CLEAR_UNDO_STACK", // 296
    "DF_POSITION_PUSH", // 297
    "DF_POSITION_PULL", // 298
    "DF_POSITION_NUDGE", // 299
    "DF_START_POSITION_NUDGE", // 300
    "DF_END_POSITION_NUDGE", // 301
    "DF_WIDTH", // 302
    "DF_HEIGHT", // 303
    "", // 304
    "DF_GOTO", // 305
    "DF_START_PLAYING_ON_TRANSPORT", // 306
    "DF_BPM_DOUBLE", // 307
    "DF_BPM_HALF", // 308
    "DF_PLAY_START_RESET", // 309
    "DF_BLOCK_CCS", // 310
    "DF_PRINT_AUTOMATION", // 311
    "DF_DEATH", // 312
    "DF_TIME_TO_PROCESS", // 313
    "DF_ASIO_BUFFER_TOO_BIG", // 314
    "DF_PLAY_STOP_RECORD_TOGGLE", // 315
    "DF_TIMESTRETCH", // 316
    "DF_TIMESTRETCH_RATIO", // 317
    "DF_MAXIMIZE", // 318
    "DF_SHOW_ONSCREEN_MIDI_INPUT", // 319
    "DF_MENU", // 320
    "DF_PLAY_MUTUAL_EXCLUSIVE", // 321
    "DF_LOOP_POINT_RECORD_POINTS", // 322
    "", // 323
    "DF_UPLOAD", // 324
    "DF_SOUNDCLOUD_AUTHORIZATION", // 325
    "DF_SOUNDCLOUD_UPLOAD_COMPLETE", // 326
    "DF_UNDO_DESCRIPTION", // 327
    "DF_LIST_UNDO_INSERT", // 328
    "DF_AUTO_PLAY", // 329
    "DF_DELAY_COMPENSATION", // 330
    "DF_LATENCY", // 331
    "DF_FOLLOW_PLAY_CURSOR", // 332
    "DF_AUDITION", // 333
    "DF_BUFFER_OVERRUN", // 334
    "DF_FILTER_LOW_HIGH_CUT", // 335
    "DF_FILTER_LOW_CUT", // 336
    "DF_FILTER_HIGH_CUT", // 337
    "DF_SHOW_HOME_SCREEN", // 338
    "DF_SHOW_SCENE_EDITOR", // 339
    "DF_SHOW_SINGLE_SCENE", // 340
    "DF_SHOW_LOOP_RECORDER", // 341
    "DF_SHOW_MASTER_EFFECTS", // 342
    "DF_SHOW_LESSON_SCREEN", // 343
    "DF_ICON", // 344
    "DF_FILENAME", // 345
    "DF_READ_ONLY", // 346
    "DF_HAS_BEEN_SAVED", // 347
    "DF_ZOOM_IN", // 348
    "DF_ZOOM_OUT", // 349
    "DF_ZOOM", // 350
    "DF_ZOOM_IN_PIANO_ROLL", // 351
    "DF_ZOOM_OUT_PIANO_ROLL", // 352
    "DF_STEP_SEQUENCER_VIEWPORT_START", // 353
    "DF_STEP_SEQUENCER_VIEWPORT_END", // 354
    "DF_AUDIO_EFFECT", // 355
    "DF_LESSON", // 356
    "DF_INTERNAL_PLUGIN_TYPE", // 357
    "DF_INPUT_TOOL", // 358
    "DF_SCALE_LOCK_ACTIVE", // 359
    "DF_SCALE_LOCK_KEY", // 360
    "DF_SCALE_LOCK_MODE", // 361
    "DF_SCALE_LOCK_TEST_NOTE", // 362
    "DF_SCALE_LOCK_DEGREE_COUNT", // 363
    "DF_SCALE_LOCK_DEGREE", // 364
    "DF_ZOOM_ALL", // 365
    "DF_SHOW_CURVE_EDITOR", // 366
    "DF_SHOW_NOTE_AUTOMATION_EDITOR", // 367
    "DF_SHOW_BEAT_DETECT_EDITOR", // 368
    "DF_PRESERVE_PITCH", // 369
    "", // 370
    "", // 371
    "DF_SHOW_CLIP_VIEW", // 372
    "DF_SHOW_TIMELINE_VIEW", // 373
    "DF_MOVE_REGION_LEFT", // 374
    "DF_MOVE_REGION_RIGHT", // 375
    "DF_REGION_SIZE", // 376
    "DF_OVERDUB", // 377
    "DF_SHOW_TRACK_HEADER_WIDE", // 378
    "DF_REMOVE_RANGE", // 379
    "DF_ADD_RANGE", // 380
    "", // 381
    "DF_SWING_ACTIVE", // 382
    "DF_SWING_STRENGTH", // 383
    "DF_QUANTIZE_ON_RECORD", // 384
    "DF_LOOP_COUNT", // 385
    "DF_MIDI_OUTPUT_VU", // 386
    "DF_DETECT_BEATS", // 387
    "", // 388
    "DF_DRAW_MODE", // 389
    "DF_RESTORE_SELECTED_UNDO", // 390
    "DF_RESTORE_ALL_UNDO", // 391
    "DF_SHOW_LAST_ROW", // 392
    "DF_LOAD_COMPLETE", // 393
    "", // 394
    "", // 395
    "DF_HIDE_PLUGIN_EDITOR", // 396
    "DF_SHOW_CHANNEL_STRIP", // 397
    "DF_SHOW_SIGNAL_CHAIN", // 398
    "DF_SHOW_SENDS_INSPECTOR", // 399
    "DF_REFRESH", // 400
    "DF_SET_DOWNLOAD_PROGRESS", // 401
    "DF_HIDE_DOWNLOAD_PROGRESS", // 402
    "DF_SHOW_STEP_SEQUENCER", // 403
    "DF_SHOW_OPTIONS", // 404
    "", // 405
    "", // 406
    "", // 407
    "DF_SWING_PRESETS", // 408
    "DF_SHOW_MIXER_VIEW", // 409
    "DF_SHOW_EXTENDED_TRANSPORT", // 410
    "DF_SHOW_MENU", // 411
    "DF_SHOW_PERFORMANCES_MIXES", // 412
    "DF_JUSTIFICATION", // 413
    "", // 414
    "DF_LEARN_HARDWARE", // 415
    "DF_LEARN_UI", // 416
    "DF_IS_INTERNAL_PLUGIN", // 417
    "DF_IS_EXTERNAL_PLUGIN", // 418
    "DF_TOUCH_MODE", // 419
    "DF_MOUSE_MODE", // 420
    "DF_SINGLE_SELECT_MODE", // 421
    "DF_MULTI_SELECT_MODE", // 422
    "DF_PAINT_MODE", // 423
    "DF_SCROLL_MODE", // 424
    "DF_PASTE_MODE", // 425
    "DF_SPLIT_MODE", // 426
    "DF_GLUE_MODE", // 427
    "DF_PEAK_DATA_UPDATE", // 428
    "", // 429
    "", // 430
    "DF_RECORD_CLIPS_TO_TIMELINE", // 431
    "DF_SHOW_MINI_TIMELINE", // 432
    "DF_NEW_USER_MODE", // 433
    "DF_FIRST_TIME_USE", // 434
    "DF_SHOW_STORE", // 435
    "DF_IMPORT_SFZ", // 436
    "DF_EXPORT_SFZ", // 437
    "", // 438
    "", // 439
    "", // 440
    "DF_SHOW_PLUGIN_PARAMETERS", // 441
    "", // 442
    "DF_PRE_INSERTS_SEND", // 443
    "DF_POST_INSERTS_SEND", // 444
    "DF_SEND_COUNT", // 445
    "DF_SEND_AMOUNT", // 446
    "DF_SEND_TRACK_INDEX", // 447
    "DF_ROUTE_TO_SEND", // 448
    "DF_UNROUTE_TO_SEND", // 449
    "DF_CAN_TOGGLE_SOLO_RACKS", // 450
    "DF_PAN_LOGARITHMIC", // 451
    "DF_FORCE_MONO", // 452
    "DF_SHOW_SYSTEM_STATS", // 453
    "", // 454
    "DF_SHOW_SEND_TRACKS", // 455
    "DF_SHOW_MASTER_TRACK", // 456
    "DF_SHOW_NEW_LOOP_VIEW", // 457
    "DF_SHOW_ARPEGGIATOR", // 458
    "DF_SHOW_NOTATION_VIEW", // 459
    "DF_AUTHOR", // 460
    "", // 461
    "DF_INIT_DELAY_QUEUE", // 462
    "DF_KEY_SIGNATURE_KEY", // 463
    "DF_KEY_SIGNATURE_MODE", // 464
    "DF_REMOVE_KEY_CHANGE", // 465
    "DF_LESSON_EDITOR_MODE", // 466
    "DF_SHOW_LESSON_EDITOR", // 467
    "DF_SHOW_AUTO_TEST_EDITOR", // 468
    "", // 469
    "DF_USER_LIBRARY_DIRECTORY", // 470
    "DF_CHANGED", // 471
    "DF_MOVE_FILE", // 472
    "DF_REMOVE_FILE", // 473
    "DF_IMAGE", // 474
    "DF_SHOW_NAME", // 475
    "DF_IMPORT_MIDI", // 476
    "DF_EXPORT_MIDI", // 477
    "DF_PACK", // 478
    "DF_PACK_LIST_SIZE", // 479
    "DF_REVERSE", // 480
    "DF_PITCH_OFFSET", // 481
    "DF_SUB_DIVIDE", // 482
    "DF_PUSH_PULL", // 483
    "DF_VELOCITY_JITTER", // 484
    "DF_PAN_JITTER", // 485
    "DF_PROBABILITY", // 486
    "DF_CLEAR_AUTOMATION", // 487
    "DF_SHOW_USER_PRESETS", // 488
    "DF_IS_USER_FILE", // 489
    "DF_REMOVE_MODAL_VIEW", // 490
    "DF_IMPORT", // 491
    "DF_MPE_ENABLED", // 492
    "DF_SELECT_CELL", // 493
    "DF_MPE_PRESSURE", // 494
    "DF_MPE_PITCH", // 495
    "DF_MPE_TIMBRE", // 496
    "DF_TAKE_OVER_BLOCKS", // 497
    "DF_REPEATER_PARAMETER", // 498
    "DF_PLAY_NOTES", // 499
    "DF_RECORD_AUTOMATION_EXCLUSIVELY", // 500
    "", // 501
    "DF_SHOW_ONSCREEN_MIDI_INPUT_DONE", // 502
    "DF_SHOW_INSPECTOR_DONE", // 503
    "DF_ADD_LFO", // 504
    "DF_ADD_OSCILLATOR", // 505
    "DF_SHOW_RECORD_VIEW", // 506
    "DF_DETECT_INPUT_PITCH", // 507
    "DF_SAVE_AND_FREEZE", // 508
    "DF_SAVE_AND_RELOAD", // 509
    "DF_CLOSE_PLUGIN_WINDOWS", // 510
    "DF_SHOW_SONG_MANAGEMENT", // 511
    "DF_SHOW_SONG_EXPORT_MANAGEMENT", // 512
    "DF_STOP_SOUND_BROWSER_AUDITION", // 513
    "DF_SOUND_BROWSER_TO_FRONT", // 514
    "", // 515
    "DF_PITCH_BEND_ON_DRAG", // 516
    "", // 517
    "", // 518
    "", // 519
    "", // 520
    "", // 521
    "", // 522
    "", // 523
    "", // 524
    "", // 525
    "", // 526
    "", // 527
    "", // 528
    "", // 529
    "DF_FULL_PATH", // 530
    "DF_UPDATE_FAVORITES", // 531
    "DF_BROWSER_FAVORITE", // 532
    "DF_TOGGLE_EMPTY_PADS", // 533
    "DF_SIDECHAIN", // 534
    "DF_REMOVE_SIDECHAIN", // 535
    "DF_MOUSE_DOWN", // 536
    "DF_HOLD", // 537
};

namespace RequestVocabularyDetail
{
// The tables as framework strings, built once on first use.
const juce::StringArray& DataTypeNames()
{
    static const juce::StringArray names(g_data_type_names, g_data_type_count);
    return names;
}

const juce::StringArray& DataFunctionNames()
{
    static const juce::StringArray names(g_data_function_names, g_data_function_count);
    return names;
}

// The name at the id in the table, "" outside it.
juce::String NameAt(const juce::StringArray& names, int id)
{
    return juce::isPositiveAndBelow(id, names.size()) ? names[id] : juce::String();
}

// The index of the first slot equal to the name, -1 when none is.
int FirstIndexOf(const juce::StringArray& names, const juce::String& name)
{
    return names.indexOf(name, false);
}

// The text as a plain decimal id below count, or 0.
int IdFromNumber(const juce::String& text, int count)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 9 || !trimmed.containsOnly("0123456789"))
        return 0;

    const int id = trimmed.getIntValue();
    return id < count ? id : 0;
}

juce::String IdText(const juce::StringArray& names, int id)
{
    if (!juce::isPositiveAndBelow(id, names.size()))
        return {};
    return names[id].isNotEmpty() ? names[id] : juce::String(id);
}

// The readable words of one name: prefix dropped, "_" as blanks, translated.
juce::String ReadableWords(const juce::String& name)
{
    return juce::translate(name.substring(3).replaceCharacter('_', ' '));
}
} // namespace RequestVocabularyDetail

void InitDataNameTables()
{
    RequestVocabularyDetail::DataTypeNames();
    RequestVocabularyDetail::DataFunctionNames();
}

juce::String DataTypeName(int dataType)
{
    return RequestVocabularyDetail::NameAt(RequestVocabularyDetail::DataTypeNames(), dataType);
}

juce::String DataFunctionName(int dataFunction)
{
    return RequestVocabularyDetail::NameAt(RequestVocabularyDetail::DataFunctionNames(), dataFunction);
}

int DataTypeIdFromName(const juce::String& name)
{
    if (name.isEmpty())
        return 0;

    const int index = RequestVocabularyDetail::FirstIndexOf(RequestVocabularyDetail::DataTypeNames(), name);
    if (index >= 0)
        return index;
    return name == "DT_CLIP_PATTERN" ? DT_PATTERN : 0;
}

int DataFunctionIdFromName(const juce::String& name)
{
    const int index = RequestVocabularyDetail::FirstIndexOf(RequestVocabularyDetail::DataFunctionNames(), name);
    return index >= 0 ? index : 0;
}

juce::String DataTypeText(int dataType)
{
    return RequestVocabularyDetail::IdText(RequestVocabularyDetail::DataTypeNames(), dataType);
}

juce::String DataFunctionText(int dataFunction)
{
    return RequestVocabularyDetail::IdText(RequestVocabularyDetail::DataFunctionNames(), dataFunction);
}

int DataTypeIdFromText(const juce::String& text)
{
    const int id = DataTypeIdFromName(text);
    return id != 0 ? id : RequestVocabularyDetail::IdFromNumber(text, g_data_type_count);
}

int DataFunctionIdFromText(const juce::String& text)
{
    const int id = DataFunctionIdFromName(text);
    return id != 0 ? id : RequestVocabularyDetail::IdFromNumber(text, g_data_function_count);
}

juce::String DescribeDataRequest(int dataType, int dataFunction)
{
    return RequestVocabularyDetail::ReadableWords(DataTypeName(dataType)) + " "
           + RequestVocabularyDetail::ReadableWords(DataFunctionName(dataFunction));
}

//==============================================================================
namespace RequestVocabularyOwners
{
struct OwnerEntry
{
    int type;
    int owner;
};

constexpr OwnerEntry ownerTable[] = {
    { DT_SONG, DT_SET },
    { DT_TRACK, DT_SONG },
    { DT_PATTERN, DT_TRACK },
    { DT_NOTE, DT_PATTERN },
    { DT_PATTERN_AUTOMATION_CURVE, DT_PATTERN },
    { DT_SIGNAL_CHAIN, DT_RACK },
    { DT_STREAM_PROCESSOR, DT_SIGNAL_CHAIN },
    { DT_LIVE_CONTROL, DT_LIVE_CONTROL_SURFACE },
    { DT_PLUGIN, DT_STREAM_PROCESSOR },
    { DT_PLUGIN_PROGRAM, DT_STREAM_PROCESSOR },
};
} // namespace RequestVocabularyOwners

int GetOwnerDataType(int dataTypeId)
{
    for (const auto& entry : RequestVocabularyOwners::ownerTable)
        if (entry.type == dataTypeId)
            return entry.owner;
    return dataTypeId;
}
