/*
 * Renders the city window on the GPU in one pass, or three with a lens, and reads the result back
 * as a QImage; CPU helpers make the picture without the GPU and measure how far two pictures
 * differ. prepare builds the programs once and must succeed before render. render fills textures
 * and uniforms and draws the city into a framebuffer; for a lens it then shrinks that picture and
 * combines both sizes. Gl holds the GL objects and keeps photo uploads between renders. The OpenGL
 * context has to be current for prepare, for render and when Gl is freed.
 */
#include "widgets/support/shaders/GlCityWindow.h"

#include "widgets/support/shaders/CityScene.h"
#include "widgets/support/shaders/GlCityWindowPrograms.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <array>
#include <list>

namespace plinket::WindowShaders {

// The arguments go by position, so their order must match what windowLens reads. The size is the
// city call's own and not a pixel count; the scale goes beside it.
ShaderCall lensCall(const ShaderCall &city, const QImage &layer, const LensLook &look)
{
    ShaderCall call;
    call.size = city.size;
    call.scale = city.scale;
    call.layer = layer;
    call.arguments = {ShaderFloat2{float(city.size.width()), float(city.size.height())}, look.focus, look.warmth,
                      look.fade, look.halation, look.unit};
    return call;
}

QImage cpuComposite(const ShaderCall &city, std::optional<LensLook> lens)
{
    QImage image = cityWindow(city);
    if (image.isNull() || !lens)
        return image;
    // A lens that gives no picture falls back to the plain city, so a null result means that the
    // city itself made none.
    QImage lensed = windowLens(lensCall(city, image, *lens));
    return lensed.isNull() ? image : lensed;
}

// Gives the largest step of a channel and the mean over all four, alpha included. Two pixels with
// a single channel off by 8 give a most of 8 and a mean of 8 / (4 * 2) = 1.
Apart apart(const QImage &a, const QImage &b)
{
    Apart d;
    // Pictures of different sizes are as far apart as can be.
    if (a.size() != b.size())
        return {255, 255.0};
    // Premultiplied, a fully transparent pixel is 0 whatever colour it carried, so hidden colour
    // does not count as a difference.
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        const auto *t = reinterpret_cast<const QRgb *>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            for (int shift : {0, 8, 16, 24}) {
                const int step = std::abs(int((s[x] >> shift) & 0xFF) - int((t[x] >> shift) & 0xFF));
                d.most = std::max(d.most, step);
                sum += step;
            }
    }
    // The lower limit of 1 keeps two empty pictures from dividing by zero; their mean is 0.
    d.mean = sum / (4.0 * std::max(1, p.width() * p.height()));
    return d;
}

namespace {

// A photo's picture as the texture reads it: ARGB32 bytes in memory are BGRA.
QImage uploadable(const QImage &image, QImage::Format format)
{
    return image.format() == format ? image : image.convertToFormat(format);
}

void setUniform(QOpenGLShaderProgram &program, const char *name, const Rgb &c)
{
    program.setUniformValue(name, float(c.r), float(c.g), float(c.b));
}

// An ivec2: the program's own setters send floats.
void setSize(QOpenGLExtraFunctions &gl, QOpenGLShaderProgram &program, const char *name, QSize size)
{
    gl.glUniform2i(program.uniformLocation(name), size.width(), size.height());
}

} // namespace

struct GlCityWindow::Gl : QOpenGLExtraFunctions {
    QOpenGLShaderProgram city, shrink, lens;
    QOpenGLVertexArrayObject triangle;
    // The last few photo pictures uploaded, by the picture's cache key: a pane's photo stays for
    // many lights.
    struct Picture {
        qint64 key = 0;
        GLuint texture = 0;
    };
    // The most recently used comes first, so the entry dropped from the back is the one unused for
    // longest.
    std::list<Picture> pictures;
    // A render with a photo takes two of these, colour and depth. With a limit below two,
    // uploading the second would delete the first while it is still needed.
    static constexpr size_t keptPictures = 8;
    GLuint cloud = 0, lights = 0, columns = 0, rows = 0, windows = 0, blank = 0;
    // The photo's windows as uploaded last: a pane's photo stays for many lights.
    std::shared_ptr<const LitWindows> uploadedWindows;
    std::unique_ptr<QOpenGLFramebufferObject> cityTarget, smallTarget, lensTarget;
    // The city pass reads units 0 to 6 and the lens passes 0 and 1, which leaves 7 free. A pass
    // that reads one more unit has to move this.
    static constexpr GLenum uploadUnit = 7;

    // Texture names belong to a context, so theirs has to be current here. The body runs before
    // the members free the programs and framebuffers, which need it too.
    ~Gl()
    {
        for (const Picture &p : pictures)
            glDeleteTextures(1, &p.texture);
        for (GLuint t : {cloud, lights, columns, rows, windows, blank})
            if (t)
                glDeleteTextures(1, &t);
    }

    // Makes the texture on first use and writes its name back through the reference. Later calls
    // replace its storage, so the size and format can change from one call to the next.
    void upload(GLuint &texture, GLint internal, QSize size, GLenum format, GLenum type, const void *data, int rowLength = 0)
    {
        if (!texture)
            glGenTextures(1, &texture);
        // On a unit no pass reads, so that no texture bound for a pass is replaced.
        glActiveTexture(GL_TEXTURE0 + uploadUnit);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default filter expects mipmaps, and without them the texture would be incomplete.
        // Integer textures such as the column table also allow no filter but nearest.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // At the default alignment of 4, tight byte rows would be misread: rows of 5 bytes would
        // be taken to start 8 bytes apart.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, size.width(), size.height(), 0, format, type, data);
        // Put back to 0, which means the width itself, so that uploads made elsewhere in this
        // context do not inherit the stride.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    void uploadImage(GLuint &texture, const QImage &image)
    {
        // The row length counts pixels, so the image must have 4 bytes a pixel. Passing the stride
        // keeps the rows right even where a line is longer than the picture is wide.
        upload(texture, GL_RGBA8, image.size(), GL_BGRA, GL_UNSIGNED_BYTE, image.constBits(),
               int(image.bytesPerLine() / 4));
    }

    // The texture of `image` in `format`, uploaded on its first use.
    GLuint picture(const QImage &image, QImage::Format format)
    {
        // Taken from the image as it was passed in, before any conversion: a converted copy would
        // carry a new key each time and never be found again.
        const qint64 key = image.cacheKey();
        for (auto it = pictures.begin(); it != pictures.end(); ++it)
            if (it->key == key) {
                // splice relinks the entry without copying it, so `it` is still valid for the
                // return.
                pictures.splice(pictures.begin(), pictures, it);
                return it->texture;
            }
        Picture p{key, 0};
        uploadImage(p.texture, uploadable(image, format));
        pictures.push_front(p);
        if (pictures.size() > keptPictures) {
            glDeleteTextures(1, &pictures.back().texture);
            pictures.pop_back();
        }
        return p.texture;
    }

    static bool fits(const std::unique_ptr<QOpenGLFramebufferObject> &target, QSize size)
    {
        return target && target->size() == size && target->isValid();
    }

    // Keeps the slot's framebuffer while the size fits and otherwise makes a new one. Null means
    // that it could not be completed; the next call then tries again, as fits refuses an invalid
    // one.
    QOpenGLFramebufferObject *target(std::unique_ptr<QOpenGLFramebufferObject> &slot, QSize size)
    {
        if (!fits(slot, size)) {
            // Making one binds its texture on the active unit: the upload unit, which no pass reads.
            glActiveTexture(GL_TEXTURE0 + uploadUnit);
            // The old framebuffer is freed before the new one is made, so that memory for both is
            // not held at once.
            slot.reset();
            QOpenGLFramebufferObjectFormat format;
            format.setInternalTextureFormat(GL_RGBA8);
            slot = std::make_unique<QOpenGLFramebufferObject>(size, format);
        }
        return slot->isValid() ? slot.get() : nullptr;
    }

    void bindTexture(int unit, GLuint texture)
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, texture);
    }

    // The caller has to bind the program and set its uniforms and textures first. `into` is still
    // the bound framebuffer afterwards.
    void draw(QOpenGLFramebufferObject &into)
    {
        into.bind();
        glViewport(0, 0, into.width(), into.height());
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        // No vertex data is attached to it, so the vertex shader has to place the three corners
        // itself. A core profile still refuses to draw with no vertex array bound.
        triangle.bind();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        triangle.release();
    }
};

GlCityWindow::GlCityWindow() = default;
GlCityWindow::~GlCityWindow() = default;

// Returns an empty string on success and the reason otherwise. After a failure d is empty, so
// render reports that the programs are not ready.
QString GlCityWindow::prepare()
{
    d = std::make_unique<Gl>();
    d->initializeOpenGLFunctions();
    const auto build = [](QOpenGLShaderProgram &program, const char *fragment, const char *name) -> QString {
        if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, GlPrograms::vertex)
            || !program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program.link())
            return QStringLiteral("the %1 program did not build: %2").arg(QLatin1String(name), program.log().trimmed());
        return {};
    };
    for (const auto &[program, source, name] : {std::tuple{&d->city, GlPrograms::city, "city"},
                                                std::tuple{&d->shrink, GlPrograms::shrink, "shrink"},
                                                std::tuple{&d->lens, GlPrograms::lens, "lens"}}) {
        if (QString why = build(*program, source, name); !why.isEmpty()) {
            d.reset();
            return why;
        }
    }
    if (!d->triangle.create()) {
        d.reset();
        return QStringLiteral("no vertex array");
    }
    // One transparent pixel, bound to units that have nothing to show in a render in place of what
    // an earlier one left there.
    const quint32 none = 0;
    d->upload(d->blank, GL_RGBA8, QSize(1, 1), GL_RGBA, GL_UNSIGNED_BYTE, &none);
    return {};
}

// A null image with an empty m_error means that the call has no pixels; the other null results set
// m_error.
QImage GlCityWindow::render(const ShaderCall &call, std::optional<LensLook> lens)
{
    m_error.clear();
    if (!d) {
        m_error = QStringLiteral("the programs are not ready");
        return {};
    }
    const QSize pixels = call.pixelSize();
    if (pixels.isEmpty())
        return {};
    Gl &gl = *d;
    // Errors left from before are not this render's (a lost context would repeat its own: bounded).
    for (int i = 0; i < 8 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }

    const std::vector<float> &u = call.floats(4);
    // Converted only to upload: a photo's pictures stay on the GPU while the pane keeps them.
    const QImage colour = premultiplied(call.image(1));
    const QImage &depth = call.image(2);
    const CityScene s = CityScene::of(call.size, call.scale, pixels, u, call.colors(5));
    const PhotoPlacement placed = PhotoPlacement::of(s, colour, depth);

    QOpenGLShaderProgram &p = gl.city;
    // Uniform setters write to the bound program, so this one has to stay bound until the city is
    // drawn. The uploads in between touch textures only.
    p.bind();
    p.setUniformValue("uPane", float(s.W), float(s.H));
    p.setUniformValue("uScale", float(s.scale));
    p.setUniformValue("uPitch", float(s.pitch));
    p.setUniformValue("uFov", float(s.fov));
    p.setUniformValue("uCropX", float(s.cropX));
    p.setUniformValue("uCropY", float(s.cropY));
    p.setUniformValue("uHalfH", float(s.halfH));
    setUniform(p, "uZenith", s.zenith);
    setUniform(p, "uHorizon", s.horizon);
    setUniform(p, "uGround", s.ground);
    setUniform(p, "uHaze", s.haze);
    setUniform(p, "uSunGlow", s.sunGlow);
    setUniform(p, "uSunFace", s.sunFace);
    setUniform(p, "uCloudLit", s.cloudLit);
    setUniform(p, "uCloudDark", s.cloudDark);
    p.setUniformValue("uHazeK", float(s.hazeK));
    p.setUniformValue("uSunUp", s.sunUp);
    p.setUniformValue("uSunDisc", s.sunDisc);
    p.setUniformValue("uSunAz", float(s.sunAz));
    p.setUniformValue("uSunAlt", float(s.sunAlt));
    p.setUniformValue("uGlowGain", float(s.glowGain));
    p.setUniformValue("uDiscGain", float(s.discGain));

    // The cloud noise's coarse grid: its hashes are 64-bit integer work.
    const CloudGrid clouds = cloudGrid(s);
    p.setUniformValue("uClouds", !clouds.isEmpty());
    if (!clouds.isEmpty()) {
        // The grid's height is worked out from the number of its values: 12 values at width 4 make
        // 3 rows.
        const QSize grid(clouds.width, int(clouds.values.size() / size_t(clouds.width)));
        gl.upload(gl.cloud, GL_R32F, grid, GL_RED, GL_FLOAT, clouds.values.data());
    }
    gl.bindTexture(0, clouds.isEmpty() ? gl.blank : gl.cloud);
    p.setUniformValue("uCloud", 0);
    p.setUniformValue("uStep", clouds.step);
    p.setUniformValue("uCloudCover", float(s.cloud));
    p.setUniformValue("uCoverLo", float(s.coverLo));
    p.setUniformValue("uCoverSpan", float(s.coverSpan));
    p.setUniformValue("uDarkBase", float(s.darkBase));
    p.setUniformValue("uCloudAmount", float(s.cloudAmount));

    // The moon and the stars as the CPU paints them, over nothing, laid over the sky below.
    const bool lights = (s.drawsLights() && s.lightCount > 0) || s.moonAlt > -2;
    if (lights) {
        // Painted and uploaded anew in each render that shows lights, unlike the photo's pictures,
        // which are kept.
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        paintSkyLights(layer, s, u, premultiplied(call.image(3)));
        gl.uploadImage(gl.lights, layer);
    }
    // A render with a lens leaves the city's own texture on unit 0 and the shrunk one on unit 1.
    // Binding both units afresh also keeps the city pass from reading the texture it draws into.
    gl.bindTexture(1, lights ? gl.lights : gl.blank);
    p.setUniformValue("uLights", lights);
    p.setUniformValue("uLightLayer", 1);

    // The photo: which of its pixels each pane column and row reads, worked out as the CPU does.
    p.setUniformValue("uPhoto", placed.shown);
    // Units keep their textures between renders, so these are blanked first; with no photo or no
    // lit windows, an earlier photo's would otherwise stay bound.
    for (int unit = 2; unit <= 6; ++unit)
        gl.bindTexture(unit, gl.blank);
    if (placed.shown) {
        // Each entry holds the index into the colour picture, the index into the depth picture, 0,
        // and a 1 where the photo covers that line. The vectors start as zeros, so a row skipped
        // below counts as not covered.
        std::vector<std::array<GLint, 4>> columns(size_t(s.pw)), rows(size_t(s.ph));
        for (int px = 0; px < s.pw; ++px) {
            const PhotoPlacement::Column &c = placed.columns[size_t(px)];
            columns[size_t(px)] = {c.colour, c.depth, 0, c.colour >= 0 ? 1 : 0};
        }
        for (int py = 0; py < s.ph; ++py) {
            // The row's centre as a share of the pane's height, scaled about the middle. At scale
            // 1 and height 100, row 0 is 0.005: a cropY of 0.5 moves it to 0.2525 in the photo, a
            // cropY of 2 to -0.49, outside it.
            const double v = 0.5 + ((py + 0.5) / s.scale / s.H - 0.5) * s.cropY;
            if (v >= 0 && v < 1)
                rows[size_t(py)] = {nearestIndex(v, colour.height()), nearestIndex(v, depth.height()), 0, 1};
        }
        // Both tables are one texel high, the rows' too, so each is indexed along its width. The
        // integer format hands the indexes over exact.
        gl.upload(gl.columns, GL_RGBA32I, QSize(s.pw, 1), GL_RGBA_INTEGER, GL_INT, columns.data());
        gl.upload(gl.rows, GL_RGBA32I, QSize(s.ph, 1), GL_RGBA_INTEGER, GL_INT, rows.data());
        // Keyed by the call's own image and not by `colour`, which can be a fresh conversion with
        // a new key in each render.
        gl.bindTexture(2, gl.picture(call.image(1), QImage::Format_ARGB32_Premultiplied));
        // Not premultiplied, so that the depth's colour bytes are not scaled by its alpha.
        gl.bindTexture(3, gl.picture(depth, QImage::Format_ARGB32));
        gl.bindTexture(4, gl.columns);
        gl.bindTexture(5, gl.rows);
        if (s.litWindows) {
            // The photo's windows and their ranks, a byte per photo pixel, once per photo.
            const std::shared_ptr<const LitWindows> lit = LitWindows::of(call.image(1), call.image(2));
            // Comparing pointers is enough because uploadedWindows keeps its object alive, so a
            // new one cannot turn up at the same address.
            if (gl.uploadedWindows != lit) {
                gl.upload(gl.windows, GL_R8, lit->size, GL_RED, GL_UNSIGNED_BYTE, lit->ranks.data());
                gl.uploadedWindows = lit;
            }
            gl.bindTexture(6, gl.windows);
        }
    }
    p.setUniformValue("uColour", 2);
    p.setUniformValue("uDepth", 3);
    p.setUniformValue("uColumns", 4);
    p.setUniformValue("uRows", 5);
    p.setUniformValue("uWindows", 6);
    p.setUniformValue("uLitWindows", s.litWindows);
    p.setUniformValue("uWindowShare", float(s.windowShare));
    p.setUniformValue("uPhotoGain", float(s.photoGain));
    p.setUniformValue("uLightLevel", float(s.lightLevel));
    p.setUniformValue("uDusk", float(s.dusk));
    p.setUniformValue("uFog", float(s.fog));
    p.setUniformValue("uRain", float(s.rain));
    p.setUniformValue("uSnow", float(s.snow));
    setUniform(p, "uDayTint", s.dayTint);
    setUniform(p, "uDuskTone", s.duskTone);
    setUniform(p, "uWindowLight", s.windowLight);
    setUniform(p, "uFar", s.far);

    QOpenGLFramebufferObject *out = gl.target(gl.cityTarget, pixels);
    if (!out) {
        m_error = QStringLiteral("no framebuffer of %1 × %2").arg(pixels.width()).arg(pixels.height());
        return {};
    }
    gl.draw(*out);

    if (lens) {
        const int factor = lensFactor(*lens, call.scale);
        // Whole-number division can reach 0, which no framebuffer can have: 1000 pixels at a
        // factor of 4 give 250, but 5 at a factor of 8 give 0, raised to 1.
        const QSize small(std::max(1, pixels.width() / factor), std::max(1, pixels.height() / factor));
        QOpenGLFramebufferObject *shrunk = gl.target(gl.smallTarget, small);
        // The lens needs a target of its own, since it reads the city's texture and a pass must
        // not draw into what it reads.
        QOpenGLFramebufferObject *lensed = gl.target(gl.lensTarget, pixels);
        if (!shrunk || !lensed) {
            m_error = QStringLiteral("no framebuffer for the lens");
            return {};
        }
        gl.shrink.bind();
        gl.bindTexture(0, out->texture());
        gl.shrink.setUniformValue("uLayer", 0);
        setSize(gl, gl.shrink, "uFrom", pixels);
        setSize(gl, gl.shrink, "uTo", small);
        gl.draw(*shrunk);
        const double focus = lens->focus, warmth = lens->warmth, fade = lens->fade;
        const double greyMix = 0.3 * fade, paperMix = 0.22 * fade;
        QOpenGLShaderProgram &l = gl.lens;
        l.bind();
        gl.bindTexture(0, out->texture());
        gl.bindTexture(1, shrunk->texture());
        l.setUniformValue("uLayer", 0);
        l.setUniformValue("uSmall", 1);
        setSize(gl, l, "uSize", pixels);
        setSize(gl, l, "uSmallSize", small);
        l.setUniformValue("uFocusK", float(std::max(0.0, focus * 8)));
        // Grey, kept colour and paper are shares that add up to 1. At a fade of 1 they are 0.3 *
        // 0.78 = 0.234, 0.7 * 0.78 = 0.546 and 0.22; at 0 the picture's own colour keeps the full
        // share.
        l.setUniformValue("uGreyK", float(greyMix * (1 - paperMix)));
        l.setUniformValue("uKeep", float((1 - greyMix) * (1 - paperMix)));
        // The stronger of focus and half the fade counts, not their sum: focus 0.2 with fade 1
        // gives 0.18 * 0.5 = 0.09.
        l.setUniformValue("uEdgeK", float(0.18 * std::max(focus, fade * 0.5)));
        setUniform(l, "uGlow", Rgb{1.0, 0.55, 0.4} * (lens->halation * 0.35));
        // A warmth of 0 gives a factor of 1 in each channel. At 1, red is raised to 1.08 and blue
        // lowered to 0.91.
        setUniform(l, "uTint", Rgb{1 + 0.08 * warmth, 1 + 0.015 * warmth, 1 - 0.09 * warmth});
        setUniform(l, "uPaper", Rgb{0.93, 0.9, 0.86} * paperMix);
        gl.draw(*lensed);
        // The code below reads back whichever target `out` points to, so it has to follow the last
        // pass.
        out = lensed;
    }

    QImage image = freshPicture(pixels);
    if (image.isNull()) {
        m_error = QStringLiteral("no memory for the picture");
        return {};
    }
    out->bind();
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Nothing is flipped here: the framebuffer's row 0 becomes the image's top line, so the passes
    // must draw the pane's top there. Rows of 4-byte pixels need no padding at this alignment, so
    // they land on the image's lines.
    gl.glReadPixels(0, 0, pixels.width(), pixels.height(), GL_BGRA, GL_UNSIGNED_BYTE, image.bits());
    out->release();
    // GL keeps an error until it is asked for, so this one check covers the uploads, the passes
    // and the read. The picture is dropped if there was any.
    if (const GLenum e = gl.glGetError(); e != GL_NO_ERROR) {
        m_error = QStringLiteral("gl error 0x%1").arg(e, 0, 16);
        return {};
    }
    return image;
}

} // namespace plinket::WindowShaders
