/*
 * Holds one list of OpenGL functions and builds the table type GlApi from it. GlFunctions.cpp
 * expands the same list to load the pointers, name them and wrap them for checking, so the table,
 * the loader and the wrappers cannot drift apart. Callers go through the shared table gl, as in
 * gl.Clear(mask), whose members are null until a load succeeds. GlContext::Create and
 * GlRenderDevice::Create both load it, each after making its context current; the later load
 * replaces the whole table and decides anew whether calls are checked.
 */
#pragma once
// OpenGL entry points, loaded at run time through SDL so the same code runs on a
// desktop GL 3.3 core context and a GLES 3.0 one. Only calls that exist in both are
// listed here, which keeps the renderer inside the GLES 3.0 subset.
// Internal to engine/render.
#include <GL/glcorearb.h>

#include <string>

// Each entry gives X a pointer type, a member name and the GL symbol to look up. To add a
// function, add one line here, ending in a backslash unless it is the last; a // comment inside
// the list would swallow the entries after it. The type has to match the real function, since the
// loader casts the address to it unchecked and the checking wrapper takes its parameters and
// return type from it. Every entry is required: a single symbol that cannot be found makes
// LoadGlFunctions fail.
#define ROUNDUP_GL_FUNCTIONS(X)                                                       \
    X(PFNGLCLEARPROC, Clear, glClear)                                                 \
    X(PFNGLCLEARCOLORPROC, ClearColor, glClearColor)                                  \
    X(PFNGLVIEWPORTPROC, Viewport, glViewport)                                        \
    X(PFNGLSCISSORPROC, Scissor, glScissor)                                           \
    X(PFNGLENABLEPROC, Enable, glEnable)                                              \
    X(PFNGLDISABLEPROC, Disable, glDisable)                                           \
    X(PFNGLBLENDFUNCPROC, BlendFunc, glBlendFunc)                                     \
    X(PFNGLDEPTHMASKPROC, DepthMask, glDepthMask)                                     \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, glDepthFunc)                                     \
    X(PFNGLCULLFACEPROC, CullFace, glCullFace)                                        \
    X(PFNGLFRONTFACEPROC, FrontFace, glFrontFace)                                     \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset, glPolygonOffset)                         \
    X(PFNGLCOLORMASKPROC, ColorMask, glColorMask)                                     \
    X(PFNGLGETERRORPROC, GetError, glGetError)                                        \
    X(PFNGLGETSTRINGPROC, GetString, glGetString)                                     \
    X(PFNGLGETINTEGERVPROC, GetIntegerv, glGetIntegerv)                               \
    X(PFNGLFINISHPROC, Finish, glFinish)                                              \
    X(PFNGLFLUSHPROC, Flush, glFlush)                                                 \
    X(PFNGLREADPIXELSPROC, ReadPixels, glReadPixels)                                  \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, glPixelStorei)                               \
    X(PFNGLGENBUFFERSPROC, GenBuffers, glGenBuffers)                                  \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, glDeleteBuffers)                         \
    X(PFNGLBINDBUFFERPROC, BindBuffer, glBindBuffer)                                  \
    X(PFNGLBUFFERDATAPROC, BufferData, glBufferData)                                  \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, glBufferSubData)                         \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, glGenVertexArrays)                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, glDeleteVertexArrays)          \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, glBindVertexArray)                   \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, glEnableVertexAttribArray) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray, glDisableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, glVertexAttribPointer)       \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f, glVertexAttrib4f)                      \
    X(PFNGLDRAWELEMENTSPROC, DrawElements, glDrawElements)                            \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, glDrawArrays)                                  \
    X(PFNGLCREATESHADERPROC, CreateShader, glCreateShader)                            \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, glShaderSource)                            \
    X(PFNGLCOMPILESHADERPROC, CompileShader, glCompileShader)                         \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, glGetShaderiv)                               \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, glGetShaderInfoLog)                \
    X(PFNGLDELETESHADERPROC, DeleteShader, glDeleteShader)                            \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, glCreateProgram)                         \
    X(PFNGLATTACHSHADERPROC, AttachShader, glAttachShader)                            \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, glBindAttribLocation)          \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, glLinkProgram)                               \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, glGetProgramiv)                            \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, glGetProgramInfoLog)             \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, glDeleteProgram)                         \
    X(PFNGLUSEPROGRAMPROC, UseProgram, glUseProgram)                                  \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, glGetUniformLocation)          \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform, glGetActiveUniform)                \
    X(PFNGLUNIFORM1IPROC, Uniform1i, glUniform1i)                                     \
    X(PFNGLUNIFORM1FPROC, Uniform1f, glUniform1f)                                     \
    X(PFNGLUNIFORM2FPROC, Uniform2f, glUniform2f)                                     \
    X(PFNGLUNIFORM3FPROC, Uniform3f, glUniform3f)                                     \
    X(PFNGLUNIFORM4FPROC, Uniform4f, glUniform4f)                                     \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv, glUniformMatrix3fv)                \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, glUniformMatrix4fv)                \
    X(PFNGLGENTEXTURESPROC, GenTextures, glGenTextures)                               \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, glDeleteTextures)                      \
    X(PFNGLBINDTEXTUREPROC, BindTexture, glBindTexture)                               \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, glActiveTexture)                         \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, glTexImage2D)                                  \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, glTexSubImage2D)                         \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, glTexParameteri)                         \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, glGenFramebuffers)                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, glDeleteFramebuffers)          \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, glBindFramebuffer)                   \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, glFramebufferRenderbuffer) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, glFramebufferTexture2D)    \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, glCheckFramebufferStatus) \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, glGenRenderbuffers)                \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, glDeleteRenderbuffers)       \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, glBindRenderbuffer)                \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample, glRenderbufferStorageMultisample) \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, glBlitFramebuffer)

// A plain struct of pointers that is copied as a whole, which is how a load takes effect in one
// step. Two tables of this type stay alive: gl, which callers use, and a private one with the
// driver's own pointers. They hold the same addresses unless checking is on, when the members of
// gl other than GetError point to wrappers.
struct GlApi {
// Turns X(PFNGLCLEARPROC, Clear, glClear) into the member PFNGLCLEARPROC Clear = nullptr. The
// symbol is not used here, only when loading and naming. This helper is undefined again below,
// while the list itself stays defined because GlFunctions.cpp expands it too.
#define ROUNDUP_GL_MEMBER(type, name, symbol) type name = nullptr;
    // Members follow the order of the list, but each expansion refers to them by name, so entries
    // can be reordered freely. Listing a function twice fails to compile, as the struct would then
    // have two members of one name.
    ROUNDUP_GL_FUNCTIONS(ROUNDUP_GL_MEMBER)
#undef ROUNDUP_GL_MEMBER
};

// The loaded entry points; valid once LoadGlFunctions succeeded with a context current.
extern GlApi gl;

// Loads every entry point from the current context; false with the missing names.
// With checkEveryCall each call is followed by glGetError and an error is logged with
// the call's name (slow: a debugging aid, never for a normal run, as every check
// waits for the driver and stalls WebGL). ROUNDUP_GL_DEBUG=1 in the environment turns
// it on as well.
bool LoadGlFunctions(std::string* missing, bool checkEveryCall = false);
// Reports the mode chosen by the last successful load, whether by argument or by environment, and
// false before any load. GlRenderDevice::Submit uses it to test a new framebuffer at once on GLES
// as well: with a check after every call the wait is being paid anyway.
bool GlChecksEveryCall();
