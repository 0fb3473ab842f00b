#version 100
#undef lowp
#undef mediump
#undef highp
precision mediump float;

uniform sampler2D u_texture;
uniform int u_renderWireframe;
varying mediump vec3 v_texCoord;
varying lowp vec4 v_color;
varying lowp float v_type;

void main()
{
    if (v_type > 0.1) {
        vec2 uv = vec2(v_texCoord.x / v_texCoord.z, v_texCoord.y / v_texCoord.z);
        // Grey dash keeping the vertex's transparency; textures are premultiplied, so the
        // alpha scales the colour too.
        float grey = 0.6352941176 * v_color.a;
        gl_FragColor = texture2D(u_texture, uv) * vec4(grey, grey, grey, v_color.a);
    } else {
        gl_FragColor = vec4(v_color.rgb * v_color.a, v_color.a);
    }
}
