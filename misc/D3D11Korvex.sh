// Korvex's shaders: a lit cube made of 36 vertices generated from their index.
// Entry points VS (vs_4_0), GS (gs_4_0) and PS (ps_4_0). Matrices are packed
// column-major; the program stores them transposed, so that mul(v, M) applies
// M to a row vector as the program's own math does.

cbuffer SceneConstants : register(b0)
{
    float4x4 World;
    float4x4 View;
    float4x4 Projection;
    float4 LightPosView; // xyz: the light in view space; w is padding
};

static const float3 kCorners[8] =
{
    float3(-1.0f, -1.0f, -1.0f), float3(1.0f, -1.0f, -1.0f),
    float3(-1.0f, 1.0f, -1.0f), float3(1.0f, 1.0f, -1.0f),
    float3(-1.0f, -1.0f, 1.0f), float3(1.0f, -1.0f, 1.0f),
    float3(-1.0f, 1.0f, 1.0f), float3(1.0f, 1.0f, 1.0f),
};

// Two triangles a face, the faces in the order -x, +x, -y, +y, -z, +z.
static const uint kCornerOfVertex[36] =
{
    0, 4, 6, 0, 6, 2,
    1, 3, 7, 1, 7, 5,
    0, 1, 5, 0, 5, 4,
    2, 6, 7, 2, 7, 3,
    0, 2, 3, 0, 3, 1,
    4, 5, 7, 4, 7, 6,
};

// One colour for each pair of opposite faces, so that any three faces in view differ.
static const float3 kAxisColours[3] =
{
    float3(0.95f, 0.58f, 0.22f),
    float3(0.90f, 0.88f, 0.80f),
    float3(0.22f, 0.68f, 0.74f),
};

static const float kAmbient = 0.3f;

struct VertexOut
{
    float4 viewPosition : VIEWPOS;
    float3 colour : COLOR0;
};

struct GeometryOut
{
    float4 position : SV_Position;
    float3 viewPosition : VIEWPOS;
    float3 normal : NORMAL;
    float3 colour : COLOR0;
};

VertexOut VS(uint vertexId : SV_VertexID)
{
    VertexOut output;
    float4 model = float4(kCorners[kCornerOfVertex[vertexId]], 1.0f);
    output.viewPosition = mul(mul(model, World), View);
    output.colour = kAxisColours[vertexId / 12];
    return output;
}

// Gives each triangle its face normal in view space, pointing out of the cube.
[maxvertexcount(3)]
void GS(triangle VertexOut input[3], inout TriangleStream<GeometryOut> stream)
{
    float3 a = input[0].viewPosition.xyz;
    float3 b = input[1].viewPosition.xyz;
    float3 c = input[2].viewPosition.xyz;
    float3 normal = normalize(cross(b - a, c - a));
    float3 centre = mul(mul(float4(0.0f, 0.0f, 0.0f, 1.0f), World), View).xyz;
    if (dot(normal, (a + b + c) / 3.0f - centre) < 0.0f)
        normal = -normal;

    for (uint i = 0; i < 3; ++i)
    {
        GeometryOut output;
        output.position = mul(input[i].viewPosition, Projection);
        output.viewPosition = input[i].viewPosition.xyz;
        output.normal = normal;
        output.colour = input[i].colour;
        stream.Append(output);
    }
    stream.RestartStrip();
}

// Diffuse light from the point light, over a constant ambient term.
float4 PS(GeometryOut input) : SV_Target
{
    float3 toLight = normalize(LightPosView.xyz - input.viewPosition);
    float diffuse = saturate(dot(normalize(input.normal), toLight));
    return float4(input.colour * (kAmbient + (1.0f - kAmbient) * diffuse), 1.0f);
}
